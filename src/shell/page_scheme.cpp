#include "shell/page_scheme.hpp"

#include <QBuffer>
#include <QFile>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "shell/app_config.hpp"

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
        {".html", "text/html"},       {".js", "text/javascript"},
        {".mjs", "text/javascript"},  {".css", "text/css"},
        {".json", "application/json"}, {".map", "application/json"},
        {".svg", "image/svg+xml"},    {".png", "image/png"},
        {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},      {".gif", "image/gif"},
        {".ico", "image/x-icon"},     {".woff2", "font/woff2"},
        {".woff", "font/woff"},       {".ttf", "font/ttf"},
        {".txt", "text/plain"},       {".wasm", "application/wasm"},
    };
    for (const auto& [ext, type] : kTypes) {
        if (path.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) return QString::fromLatin1(type);
    }
    return QStringLiteral("application/octet-stream");
}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != "GET" || url.host() != QLatin1String(kPageHost)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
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
    body->setData(file.readAll());
    job->reply(page_mime_type(path).toUtf8(), body);
}

}  // namespace tidemark::shell
