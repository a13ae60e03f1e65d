#pragma once

// One RSA key pair per test process, made by the openssl command in the isolated home folder and
// written in every PEM form the key reader takes, plus a way to run the openssl command on data
// (the other side of interoperation tests). Header only: tests of the crypto library and of the
// script cipher API share it.

#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace quenlo::test {

// Runs openssl with the arguments and input; its standard output, or a failed test and empty.
inline QByteArray runOpenssl(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(5000)) {
        ADD_FAILURE() << "openssl did not start";
        return {};
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(2000);
        ADD_FAILURE() << "openssl did not finish: " << arguments.join(' ').toStdString();
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << arguments.join(' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

struct RsaTestKeys {
    QString folder;
    QString privatePath;  // PKCS #8, for the openssl command
    QString publicPath;   // SubjectPublicKeyInfo
    QString pkcs8Private;
    QString pkcs1Private;
    QString spkiPublic;
    QString pkcs1Public;
};

// A 2048-bit key, made on first use.
inline const RsaTestKeys& rsaTestKeys() {
    static const RsaTestKeys keys = [] {
        RsaTestKeys k;
        k.folder = isolatedHome() + QStringLiteral("/rsa-keys");
        QDir().mkpath(k.folder);
        k.privatePath = k.folder + QStringLiteral("/private.pem");
        k.publicPath = k.folder + QStringLiteral("/public.pem");
        runOpenssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                    k.privatePath});
        runOpenssl({"pkey", "-in", k.privatePath, "-pubout", "-out", k.publicPath});
        const auto read = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
        };
        k.pkcs8Private = read(k.privatePath);
        k.spkiPublic = read(k.publicPath);
        k.pkcs1Private =
            QString::fromLatin1(runOpenssl({"rsa", "-in", k.privatePath, "-traditional"}));
        k.pkcs1Public =
            QString::fromLatin1(runOpenssl({"rsa", "-in", k.privatePath, "-RSAPublicKey_out"}));
        return k;
    }();
    return keys;
}

}  // namespace quenlo::test
