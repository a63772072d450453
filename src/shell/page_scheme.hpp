// Serves the page's files, built into the program, on tidemark://app/.
//
// `register_page_scheme` must run before the QApplication exists. The
// handler answers only GET requests for files that exist under the built-in
// page folder, with the file's exact MIME type; anything else is not found.
// Lives on the user-interface thread, as the web engine calls it there.
#pragma once

#include <QString>
#include <QWebEngineUrlSchemeHandler>

namespace tidemark::shell {

void register_page_scheme();

// The MIME type the page's file at `path` is served with.
QString page_mime_type(const QString& path);

class PageSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace tidemark::shell
