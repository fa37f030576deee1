// Answers that stay open after their head, such as a stream of server-sent events. A handler
// returns a Response whose `stream` is set; the connection sends the head (chunked, and the
// connection closes when the answer ends) and hands itself to the stream as its sink. Nothing
// holds a worker thread meanwhile: the stream writes when it has something to say.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <memory>
#include <string>

namespace orvelle::http {

// The open answer as the stream sees it. Use it only on its executor.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  // Work posted here runs one piece at a time with the connection's own.
  virtual boost::asio::any_io_executor executor() const = 0;
  // Queues text for the client. A client that takes none of it for the read timeout is cut off.
  virtual void write(std::string text) = 0;
  // Ends the answer and closes the connection once what is queued is sent.
  virtual void end() = 0;
};

class StreamBody {
 public:
  virtual ~StreamBody() = default;
  // On the sink's executor, once the head is sent. Keep the sink weakly: the connection owns
  // the stream.
  virtual void start(const std::shared_ptr<StreamSink>& sink) = 0;
  // On the sink's executor when the connection ends for any reason (the client left, a write
  // failed, the stream ended it); once, and also when start never ran.
  virtual void stop() = 0;
};

}  // namespace orvelle::http
