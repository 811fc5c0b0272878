/*
 * Runs the tests while one loopback page server stays up around them: main starts it first, a test
 * swaps the page text, and the server's handler reads it under the same mutex.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "TestSupport.h"

namespace vantrel::test {
namespace {

std::mutex pageMutex;
std::string makerPage;
std::unique_ptr<LocalServer> makerSite;

}  // namespace

void SetMakerPage(const std::string& page) {
    std::lock_guard lock(pageMutex);
    makerPage = page;
}

// Usable only between main's creation of the server and its reset.
LocalServer& MakerSite() { return *makerSite; }

std::string MakerPageUrl() { return makerSite->Url("/info.asp?id=70"); }

}  // namespace vantrel::test

int main(int argc, char** argv) {
    using namespace vantrel::test;
    makerSite = std::make_unique<LocalServer>([](httplib::Server& server) {
        server.Get("/info.asp", [](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(pageMutex);
            response.set_content(makerPage, "text/html");
        });
    });
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Joins the server thread before app is destroyed.
    makerSite.reset();
    return result;
}
