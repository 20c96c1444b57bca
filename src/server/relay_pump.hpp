#pragma once
// One relayed request on a page's connection: the request body goes on to the service as the page
// sends it, the service's answer comes back to the page as it arrives, each side pausing when the
// other has not taken what waits.
#include "server/http_client.hpp"
#include "server/page_connection.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/serializer.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quib::server {

enum class RelayEnd {
    // The service's answer went to the page in full; the connection may carry the next request.
    answered,
    // Nothing came from the service: the page is owed the unreachable answer. The rest of the
    // request body may still be unread.
    unreachable,
    // The service's head cannot be passed on (relay_answer_head): the page is owed an empty 502.
    // The rest of the request body may still be unread.
    unusable,
    // The connection was torn down (the page went away, or the answer could not be finished).
    aborted,
};

class RelayPump : public std::enable_shared_from_this<RelayPump> {
public:
    using Done = std::function<void(RelayEnd)>;

    // `page` holds the request's parsed head; the client must outlive the pump. `done` runs once, on the
    // connection's executor, when the pump has no operation left on the connection.
    RelayPump(std::shared_ptr<PageConnection> page, HttpClient& client, std::string_view upstream_origin,
              Done done);
    ~RelayPump();
    RelayPump(const RelayPump&) = delete;
    RelayPump& operator=(const RelayPump&) = delete;

    void start();

private:
    // The request body, from the page to the service.
    enum class Upload {
        finished,     // read in full, or there was none
        reading,      // a read from the page is out
        waiting_room, // the service has not taken enough of what waits; the next wake resumes
        stopped,      // the relay ends; what the page still sends is not read here
    };
    // The service's answer, from the service to the page.
    enum class Answer {
        awaiting_head, // nothing written to the page yet
        writing,       // a write to the page is out
        streaming,     // head written, waiting for more from the service
        complete,      // written in full
    };
    // The read that notices a page going away while the answer is outstanding.
    enum class Watch {
        off,     // no read out (not started, or the page's next request already arrived)
        reading, // a read is out
    };

    void on_news();
    void read_upload();
    void on_upload(boost::system::error_code ec);
    void pump_answer();
    void prepare_head();
    void write_head();
    void write(bool bytes, bool last);
    void on_written(boost::system::error_code ec, bool last);
    void watch_page();
    void on_page_news(boost::system::error_code ec, std::size_t n);
    // Ends the relay with `end` once no read of the pump is out any more.
    void finish(RelayEnd end);
    void report_when_idle();
    void abort();
    void hold();
    void drop_exchange();
    // Runs one step; a step that throws ends the connection (abort()).
    template <class Step>
    void step(Step&& work);

    std::shared_ptr<PageConnection> page_;
    HttpClient& client_;
    std::string upstream_origin_;
    Done done_;
    std::shared_ptr<Exchange> exchange_;
    bool head_request_ = false;
    std::unique_ptr<RelayAnswerHead> head_;
    std::unique_ptr<boost::beast::http::response_serializer<boost::beast::http::buffer_body>> serializer_;
    std::string sending_;

    Upload upload_ = Upload::finished;
    Answer answer_ = Answer::awaiting_head;
    Watch watch_ = Watch::off;
    // Set once the relay is decided to end; reported when no read is out.
    std::optional<RelayEnd> ending_;
    // Keeps the pump while the service's news arrives by wakes that hold it only weakly and no read or
    // write of the pump is out (hold()).
    boost::asio::steady_timer hold_;
    bool held_ = false;
};

} // namespace quib::server
