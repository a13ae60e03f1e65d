#pragma once

#include <QString>

#include <chrono>

namespace quenlo::runtime {

// What the loopback server of the script host is made with (loopback_routes.h).
struct LoopbackOptions {
    // The value of the /check body's runtime label (the client's version text).
    QString versionText;
    // The upstream of the /down speed-test relay (the setting `speed_test_url`); "" answers 404.
    QString speedTestAddress;
    // The bundle folder that the /assets route serves (bundleFilePath in source_loaders.h); empty:
    // the folder beside the running program.
    QString bundleFolder;
    // Each request logged; also when the app's minimum log level is debug as the server is made.
    bool logRequests = false;
    // A script proxy function that has not answered after the engine's run bound plus this grace
    // is answered 504 and its connection freed.
    std::chrono::milliseconds runBound{30000};
    std::chrono::milliseconds proxyGrace{5000};
};

}  // namespace quenlo::runtime
