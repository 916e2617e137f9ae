// A private set of XDG folders in which a recording program is the desktop's
// handler of the orvik scheme, for tests that open activation URLs.
//
// The folders are made by the constructor and removed by the destructor. The
// handler appends each URL it receives, plus a line feed, to a record file;
// it also writes a line on its stdout and stderr, which must never reach the
// opener's own streams.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orvik::test {

class OrvikSchemeHandler {
public:
    enum class Registration { recordingHandler, none };

    explicit OrvikSchemeHandler(Registration registration = Registration::recordingHandler);
    ~OrvikSchemeHandler();
    OrvikSchemeHandler(const OrvikSchemeHandler&) = delete;
    OrvikSchemeHandler& operator=(const OrvikSchemeHandler&) = delete;

    // The variables that point GIO at these folders alone, so that no handler
    // of the machine interferes. For a child process's environment.
    std::vector<std::pair<std::string, std::string>> env() const;

    // For tests that open URLs in the test process itself. GIO reads the XDG
    // folders once per process, so the process gets one set with the handler
    // registered, made and put in its environment at the first call; the
    // test fails if GIO had already read other folders.
    static const OrvikSchemeHandler& forThisProcess();

    // The URLs received so far, one per launch, in the order recorded.
    std::vector<std::string> recordedURLs() const;

    // Polls the record until `url` is in it; false after a limit that only
    // guards against hangs.
    bool waitForRecordedURL(const std::string& url,
                            std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

private:
    std::filesystem::path root_;
};

}  // namespace orvik::test
