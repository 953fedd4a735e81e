#pragma once

#include <QByteArray>
#include <QString>

// The files under /trovamesh/: dbanner.gif and durl.txt. The built-in banner is drawn by
// banner/make-banner.py; the built-in link is the service's own home page. A banner folder replaces both,
// and a file missing from it is not served (the client then reports the service unavailable).
class BannerFiles {
public:
    static constexpr qint64 kMaxFile = 4 * 1024 * 1024;

    // Empty folder: the built-in files. Throws std::runtime_error when the folder cannot be read.
    explicit BannerFiles(const QString& folder = QString());

    bool hasBanner() const { return !banner_.isEmpty(); }
    const QByteArray& banner() const { return banner_; }
    bool hasLink() const { return custom_ ? !link_.isEmpty() : true; }
    // host is the request's Host header, for the built-in link to the home page.
    QByteArray link(const QByteArray& host) const;
    static QByteArray homePage();

private:
    QByteArray banner_, link_;
    bool custom_ = false;
};
