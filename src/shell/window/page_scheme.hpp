// Serves the page's files, built into the program, on tidemark://app/, and
// the large command replies waiting on the reply shelf on
// tidemark://app/reply/<call>.
//
// `register_page_scheme` must run before the QApplication exists. The
// handler answers only GET requests: for files that exist under the built-in
// page folder, with the file's exact MIME type, and for a reply on the shelf
// (once); anything else is not found.
// Pages go out with a content security policy that lets them load and reach
// nothing but the program's own origin (and pictures written inline), so a
// fault in the page can never fetch or send anything elsewhere.
// Lives on the user-interface thread, as the web engine calls it there.
#pragma once

#include <QString>
#include <QWebEngineUrlSchemeHandler>
#include <memory>

namespace tidemark::shell {

void register_page_scheme();

// The MIME type the page's file at `path` is served with.
QString page_mime_type(const QString& path);

// The policy every page is served with.
extern const char* const kContentPolicy;

// `html` with the policy as the first element of its head (or of the whole
// text, when it has no head element).
QByteArray with_content_policy(const QByteArray& html);

class ReplyShelf;

class PageSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    explicit PageSchemeHandler(std::shared_ptr<ReplyShelf> shelf, QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

  private:
    std::shared_ptr<ReplyShelf> shelf_;
};

}  // namespace tidemark::shell
