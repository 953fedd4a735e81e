#pragma once

#include "TrovameshService.h"

#include <QString>
#include <QStringList>
#include <optional>

// The command line of trovamesh-server.
struct ServerOptions {
    QString listenHost = QStringLiteral("0.0.0.0");
    int listenPort = 8080;
    QString db = QStringLiteral("sqlite:trovamesh.db");
    QString bannerDir;
    int probePort = -1; // no probe unless asked
    int threads = 0; // request threads
    QString metricsHost;           // empty: no metrics page
    int metricsPort = 0;
    qint64 maxUpload = 8 * 1024 * 1024; // recibedb.php
    qint64 maxForm = 16 * 1024;         // every other script
    TrovameshService::Settings service;

    static int processors();
    static int defaultThreads(const QString& db);

    // Nothing, with the reason in error, when the arguments are wrong.
    static std::optional<ServerOptions> parse(const QStringList& arguments, QString& error);
};
