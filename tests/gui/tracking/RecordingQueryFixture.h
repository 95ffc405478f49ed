#pragma once
// The main window against a tracking service inside the test, on 127.0.0.1, that answers with
// the demo vendor service's own answers and records every byte it receives and the values it
// decoded: for what the service program cannot show, the exact request and the parameter
// values the far end reads out of it.

#include <mutex>

#include "QueryWindowFixture.h"
#include "core/web/RecordingServer.h"

namespace tamsel::test {

class RecordingQueryFixture : public QueryWindowFixture {
  public:
    // A request for this path is answered with a cookie, "visit=42", for the whole server.
    static constexpr const char* kCookiePath = "/cookie";

    // Opens the window with the query base of the test service.
    void OpenOnRecordingServer() { OpenWith(server.Url("/query?type=")); }

    // The target of the last request the service received.
    std::string LastTarget() {
        const auto requests = server.Requests();
        if (requests.empty()) {
            return {};
        }
        const std::string line = requests.back().RequestLine();  // GET <target> HTTP/1.1
        const std::size_t from = line.find(' ') + 1;
        return line.substr(from, line.rfind(' ') - from);
    }

    // The decoded values of the last request's parameters.
    std::pair<std::string, std::string> LastTypeAndNumber() {
        std::lock_guard lock(mutex_);
        return {lastType_, lastNumber_};
    }

  private:
    void Answer(const httplib::Request& request, httplib::Response& response) {
        if (request.path == kCookiePath) {
            response.set_header("Set-Cookie", "visit=42; Path=/");
            response.set_content("ok", "text/plain");
            return;
        }
        const vendor::TrackingQuery query{request.get_param_value("type"),
                                          request.get_param_value("postid")};
        {
            std::lock_guard lock(mutex_);
            lastType_ = query.type;
            lastNumber_ = query.postid;
        }
        const vendor::TrackingAnswer answer = vendor::AnswerTrackingQuery(Book(), query);
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType);
    }

    std::mutex mutex_;
    std::string lastType_;
    std::string lastNumber_;

  public:
    RecordingServer server{[this](const httplib::Request& request, httplib::Response& response) {
        Answer(request, response);
    }};
};

}  // namespace tamsel::test
