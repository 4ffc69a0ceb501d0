// The pipe thread of a solver run: reads the solver's messages, hands each to the listener and answers
// the queries.
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>

#include "Solver/DrainAfterEnd.h"
#include "Solver/FdPipe.h"
#include "Solver/FrameReader.h"
#include "Solver/PipeProtocol.h"
#include "Solver/ReplyQueue.h"
#include "Solver/TRUVOExecutor.h"
#include "diagnostics/Log.h"
#include "diagnostics/LogScope.h"
#include "process/Pipe.h"
#include "process/PosixCompat.h"

namespace ORVELKASTOSolver {

namespace {

// Truncation toward zero, with values outside int (and NaN) pinned instead of undefined.
int truncateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

template <class M>
const M& as(const TRUVOMsg& message) {
  return static_cast<const M&>(message);
}

// Calls the listener for one message; a query's reply is returned, everything else gives null.
std::unique_ptr<TRUVOMsg> handleMessage(const TRUVOMsg& message, TRUVOExecutor::Events& events) {
  switch (message.number()) {
    case kMsgCheckCancel:
      return std::make_unique<TRUVOCheckCancelReplyMsg>(events.isCancelRequested());
    case kMsgSetTextTop:
      events.setTopText(as<TRUVOSetTextTopMsg>(message).value1);
      break;
    case kMsgSetRange: {
      const auto& m = as<TRUVOSetRangeMsg>(message);
      events.setRange(truncateToInt(m.value1), truncateToInt(m.value2));
      break;
    }
    case kMsgSetPercent:
      events.setPercent(truncateToInt(as<TRUVOSetPercentMsg>(message).value1));
      break;
    case kMsgGetPercent:
      return std::make_unique<TRUVOGetPercentReplyMsg>(static_cast<double>(events.percent()));
    case kMsgGetRangeMin:
      return std::make_unique<TRUVOGetRangeMinReplyMsg>(static_cast<double>(events.rangeMin()));
    case kMsgGetRangeMax:
      return std::make_unique<TRUVOGetRangeMaxReplyMsg>(static_cast<double>(events.rangeMax()));
    case kMsgPassThruXmlError:
      events.passThroughXmlError(as<TRUVOPassThruXmlErrorMsg>(message).value1);
      break;
    case kMsgWarning:
      events.warning(static_cast<int>(as<TRUVOWarningMsg>(message).value1));
      break;
    case kMsgLog: {
      const auto& m = as<TRUVOLogMsg>(message);
      events.log(static_cast<int>(m.value2), m.value1);
      break;
    }
    case kMsgMeshingStats: {
      const auto& m = as<TRUVOMeshingStatsMsg>(message);
      events.meshingStatistics(m.value1 == kBaseMesh, static_cast<std::uint32_t>(m.value2),
                               static_cast<std::uint32_t>(m.value3));
      break;
    }
    case kMsgPassThruWarning:
      events.passThroughWarning(as<TRUVOPassThruWarningMsg>(message).value1);
      break;
    case kMsgPassThruInfo:
      events.passThroughInfo(as<TRUVOPassThruInfoMsg>(message).value1);
      break;
    case kMsgHandshake: {
      const auto& m = as<TRUVOHandshakeMsg>(message);
      return std::make_unique<TRUVOHandshakeReplyMsg>(events.handshake(m.value1, m.value2, m.value3));
    }
    case kMsgRuntimeEstimation: {
      const auto& m = as<TRUVORuntimeEstimationMsg>(message);
      events.runtimeEstimation(m.value1, m.value2);
      break;
    }
    case kMsgIntermediateResultsReady:
      events.intermediateResultsReady(as<TRUVOIntermediateResultsReadyMsg>(message).value1);
      break;
    case kMsgUnachievableMassTarget:
      events.unachievableMassTarget(as<TRUVOUnachievableMassTargetMsg>(message).value1);
      break;
    case kMsgUnachievableMassTargetEx: {
      const auto& m = as<TRUVOUnachievableMassTargetExMsg>(message);
      events.unachievableMassTargetEx(m.value1, m.value2);
      break;
    }
    default:
      // Replies and "set-title" from the solver are read and dropped.
      break;
  }
  return nullptr;
}

// The reply to a query whose listener call failed: the answer there is without a host to ask, so that the
// solver, which waits for every reply, goes on. No cancel unless the run is being cancelled, zero for the
// numbers, 0 for the handshake. Null for a message that is no query.
std::unique_ptr<TRUVOMsg> noAnswerReply(int number, bool cancelling) {
  switch (number) {
    case kMsgCheckCancel:
      return std::make_unique<TRUVOCheckCancelReplyMsg>(cancelling);
    case kMsgGetPercent:
      return std::make_unique<TRUVOGetPercentReplyMsg>(0.0);
    case kMsgGetRangeMin:
      return std::make_unique<TRUVOGetRangeMinReplyMsg>(0.0);
    case kMsgGetRangeMax:
      return std::make_unique<TRUVOGetRangeMaxReplyMsg>(0.0);
    case kMsgHandshake:
      return std::make_unique<TRUVOHandshakeReplyMsg>(0L);
    default:
      return nullptr;
  }
}

bool isTrue(const std::function<bool()>& predicate) { return predicate && predicate(); }

// The solver's end of the pipe as the serving loop reads it: every byte counts for the bounds after the
// end.
class WatchedSource : public PipeSource {
 public:
  WatchedSource(int fd, DrainAfterEnd& drain) : fd_(fd), drain_(drain) {}
  int poll(int timeoutMs, short& events) override { return fd_.poll(timeoutMs, events); }
  long read(void* buffer, std::size_t n) override {
    const long count = fd_.read(buffer, n);
    if (count > 0) drain_.noteBytes(static_cast<std::size_t>(count));
    return count;
  }
  void pause(int ms) override { fd_.pause(ms); }

 private:
  FdPipeSource fd_;
  DrainAfterEnd& drain_;
};

// A warning line of the pipe thread, written in one insertion so that a line of the output thread
// written meanwhile cannot split it.
void logLine(const std::ostringstream& text) { log(9) << text.str() + "\n" << std::flush; }

void logStillWritten(const DrainAfterEnd& drain) {
  std::ostringstream line;
  line << "The solver's messages still came " << std::chrono::duration<double>(drain.limit()).count()
       << " s after the solver had ended, from a process outside its group: reading stopped";
  logLine(line);
}

// Logs how many bytes of the solver's messages were lost: `taken` already read without being handled,
// and whatever still waits in the pipe. Returns the count.
std::uint64_t logDiscarded(int fd, std::uint64_t taken) {
  const long waiting = PosixCompat::bytesAvailable(fd);
  const std::uint64_t discarded = taken + (waiting > 0 ? static_cast<std::uint64_t>(waiting) : 0);
  if (discarded > 0) {
    std::ostringstream line;
    line << "The solver's messages were not read to their end: " << discarded << " bytes discarded";
    logLine(line);
  }
  return discarded;
}

}  // namespace

TRUVOExecutor::ServeEnd TRUVOExecutor::servePipe(int fromSolverFd, int toSolverFd, Events& events,
                                                 const ServeLimits& limits, std::uint64_t* unhandled) {
  DrainAfterEnd drain(limits.solverEnded, fromSolverFd, limits.silence, limits.drainLimit);
  WatchedSource source(fromSolverFd, drain);
  FrameReader reader(source);
  bool limitReached = false;
  // Frames waiting in the pipe, or already taken into the reader, are no silence, however long the
  // listener took over the last one.
  const StopPredicate stop = [&] {
    if (isTrue(limits.stop)) return true;
    if (drain.silenceReached() && !reader.frameReady() && PosixCompat::bytesAvailable(fromSolverFd) <= 0) {
      return true;
    }
    limitReached = limitReached || drain.limitReached(reader.buffered());
    return limitReached;
  };
  // Replies are small and many: one write each, without signal-mask calls around every one.
  const PosixCompat::PipeSignalBlock pipeSignal;
  ReplyQueue replies(toSolverFd);
  // The bytes taken that were not handled (the rest of a frame being read, frames not reached yet) are
  // lost with what still waits in the pipe.
  auto stopped = [&] {
    if (limitReached) logStillWritten(drain);
    logDiscarded(fromSolverFd, reader.buffered());
    return kServedToTheEnd;
  };

  if (stop()) return stopped();
  for (;;) {
    if (!reader.frameReady()) {
      replies.flush();
      short revents = 0;
      // Replies that wait for room are tried again at every poll.
      const int polled = reader.wait(replies.empty() ? 100 : 10, revents);
      if (stop()) return stopped();
      if (polled == 0) continue;
      // A hang-up: the end of the stream, within a frame whose start was taken or between frames.
      if ((revents & POLLIN) == 0) return stopped();
    }
    int number = -1;
    std::unique_ptr<TRUVOMsg> reply;
    try {
      std::unique_ptr<TRUVOMsg> message;
      int rc;
      {
        std::lock_guard<std::mutex> hold(pipeLock());
        rc = reader.read(message, stop);
      }
      // At the end of the stream, too, what was taken of a frame cut off there is lost.
      if (rc == kPipeStopped || rc == kPipeClosed || rc == kPipeFailed) return stopped();
      if (rc == kPipeBrokenStream) {
        std::ostringstream line;
        line << "The solver's message stream is broken (a frame longer than " << kMaxPayloadLength
             << " bytes); no further messages are read";
        logLine(line);
        if (unhandled) *unhandled = reader.buffered();
        return kBrokenStream;
      }
      if (rc == 0) {
        number = message->number();
        reply = handleMessage(*message, events);
      }
    } catch (const std::exception& e) {
      std::ostringstream line;
      line << "Handling solver message " << number << " failed: " << e.what();
      logLine(line);
      reply = noAnswerReply(number, isTrue(limits.cancelling));
    } catch (...) {
      std::ostringstream line;
      line << "Handling solver message " << number << " failed";
      logLine(line);
      reply = noAnswerReply(number, isTrue(limits.cancelling));
    }
    if (reply && !replies.push(std::move(reply))) {
      std::ostringstream line;
      line << "The solver does not read its replies: more than " << ReplyQueue::kMaxWaiting
           << " are waiting; no further messages are read and the run fails";
      logLine(line);
      if (unhandled) *unhandled = reader.buffered();
      return kRepliesUnread;
    }
    if (stop()) return stopped();
  }
}

std::uint64_t TRUVOExecutor::discardInput(int fd, const ServeLimits& limits, std::uint64_t alreadyTaken) {
  DrainAfterEnd drain(limits.solverEnded, fd, limits.silence, limits.drainLimit);
  WatchedSource source(fd, drain);
  char buffer[4096];
  while (!isTrue(limits.stop) && !(drain.silenceReached() && PosixCompat::bytesAvailable(fd) <= 0)) {
    if (drain.limitReached()) {
      logStillWritten(drain);
      break;
    }
    short events = 0;
    const int polled = source.poll(100, events);
    if (polled == 0) continue;
    if (polled < 0 || (events & POLLIN) == 0 || source.read(buffer, sizeof buffer) <= 0) break;
  }
  return logDiscarded(fd, alreadyTaken + drain.taken());
}

void TRUVOExecutor::pipeioThreadBody(ThreadInfo info) {
  try {
    LogScope scope("TRUVOExecutor::pipeioThreadBody");
    const ServeLimits limits{info.stopRequested, info.childEnded, info.interrupted};
    std::uint64_t unhandled = 0;
    const ServeEnd end =
        servePipe(fromSolver_->readFd(), toSolver_->writeFd(), *info.events, limits, &unhandled);
    // The wait for the child stops it now, while its input is taken off below.
    if (end == kRepliesUnread) repliesUnread_ = true;
    if (end != kServedToTheEnd) {
      // A solver waiting for a reply now sees the end of its pipe, behind the replies already in it, and its
      // further writes are taken off the pipe so that it never blocks on a full one.
      toSolver_->closeWriteEnd();
      discardInput(fromSolver_->readFd(), limits, unhandled);
    }
  } catch (const std::exception& e) {
    log(9) << "Serving the solver's pipe failed: " << e.what() << std::endl;
  } catch (...) {
    log(9) << "Serving the solver's pipe failed" << std::endl;
  }
  // No reply will be written any more. `run` touches this pipe again only after joining this thread.
  toSolver_->closeWriteEnd();
}

}  // namespace ORVELKASTOSolver
