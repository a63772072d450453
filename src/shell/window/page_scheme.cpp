#include "shell/window/page_scheme.hpp"

#include <QBuffer>
#include <QFile>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "shell/app_config.hpp"
#include "shell/window/reply_shelf.hpp"

namespace tidemark::shell {

void register_page_scheme() {
    QWebEngineUrlScheme scheme(kPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, so the page gets a secure context (random UUIDs, the
    // clipboard); CORS-enabled, so module scripts load from it.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QString page_mime_type(const QString& path) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html"},    {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},      {".json", "application/json"}, {".map", "application/json"},
        {".svg", "image/svg+xml"}, {".png", "image/png"},         {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},   {".webp", "image/webp"},       {".gif", "image/gif"},
        {".ico", "image/x-icon"},  {".woff2", "font/woff2"},      {".woff", "font/woff"},
        {".ttf", "font/ttf"},      {".txt", "text/plain"},        {".wasm", "application/wasm"},
    };
    for (const auto& [ext, type] : kTypes) {
        if (path.endsWith(QLatin1String(ext), Qt::CaseInsensitive))
            return QString::fromLatin1(type);
    }
    return QStringLiteral("application/octet-stream");
}

const char* const kContentPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'";

QByteArray with_content_policy(const QByteArray& html) {
    const QByteArray meta = QByteArray("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
                            kContentPolicy + "\">";
    // The head's opening tag, with or without attributes, in any letter case.
    const QByteArray lower = html.toLower();
    qsizetype at = 0;
    for (qsizetype from = 0; (from = lower.indexOf("<head", from)) >= 0; from += 5) {
        const char next = from + 5 < lower.size() ? lower[from + 5] : '\0';
        if (next != '>' && next != ' ' && next != '\t' && next != '\n' && next != '\r') continue;
        const qsizetype end = lower.indexOf('>', from);
        if (end >= 0) at = end + 1;
        break;
    }
    QByteArray out = html;
    out.insert(at, meta);
    return out;
}

PageSchemeHandler::PageSchemeHandler(std::shared_ptr<ReplyShelf> shelf, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), shelf_(std::move(shelf)) {}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != "GET" || url.host() != QLatin1String(kPageHost)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    static const QLatin1String kReplies("/reply/");
    if (const QString at = url.path(QUrl::FullyDecoded); at.startsWith(kReplies)) {
        bool number = false;
        const qulonglong call = at.mid(kReplies.size()).toULongLong(&number);
        auto reply = number && shelf_ ? shelf_->take(call) : std::nullopt;
        if (!reply) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* body = new QBuffer(job);
        body->setData(std::move(*reply));
        job->reply(QByteArrayLiteral("application/json"), body);
        return;
    }
    // QUrl has already resolved "." and ".." segments, so the path cannot
    // climb out of the page folder; encoded slashes stay part of a name.
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty() || path == QLatin1String("/")) path = QStringLiteral("/index.html");
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("/../"))) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QFile file(QStringLiteral(":/page") + path);
    if (!file.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    const QString type = page_mime_type(path);
    body->setData(type == QLatin1String("text/html") ? with_content_policy(file.readAll())
                                                     : file.readAll());
    job->reply(type.toUtf8(), body);
}

}  // namespace tidemark::shell
