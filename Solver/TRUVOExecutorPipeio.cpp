// The pipe thread of a solver run: reads the solver's messages, hands each to the listener and answers
// the queries.
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "Solver/FdPipe.h"
#include "Solver/FrameReader.h"
#include "Solver/PipeProtocol.h"
#include "Solver/SilenceAfterEnd.h"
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

bool isTrue(const std::function<bool()>& predicate) { return predicate && predicate(); }

// The solver's end of the pipe as the serving loop reads it: every byte counts for the silence bound,
// and the bytes taken are counted.
class WatchedSource : public PipeSource {
 public:
  WatchedSource(int fd, SilenceAfterEnd& silence) : fd_(fd), silence_(silence) {}
  int poll(int timeoutMs, short& events) override { return fd_.poll(timeoutMs, events); }
  long read(void* buffer, std::size_t n) override {
    const long count = fd_.read(buffer, n);
    if (count > 0) {
      consumed_ += static_cast<std::uint64_t>(count);
      silence_.noteBytes();
    }
    return count;
  }
  void pause(int ms) override { fd_.pause(ms); }
  std::uint64_t consumed() const { return consumed_; }

 private:
  FdPipeSource fd_;
  SilenceAfterEnd& silence_;
  std::uint64_t consumed_ = 0;
};

// Logs how many bytes of the solver's messages were lost: `taken` already read without being handled,
// and whatever still waits in the pipe. Returns the count.
std::uint64_t logDiscarded(int fd, std::uint64_t taken) {
  const long waiting = PosixCompat::bytesAvailable(fd);
  const std::uint64_t discarded = taken + (waiting > 0 ? static_cast<std::uint64_t>(waiting) : 0);
  if (discarded > 0) {
    log(9) << "The solver's messages were not read to their end: " << discarded << " bytes discarded"
           << std::endl;
  }
  return discarded;
}

}  // namespace

bool TRUVOExecutor::servePipe(int fromSolverFd, int toSolverFd, Events& events, const ServeLimits& limits,
                              std::uint64_t* unhandled) {
  SilenceAfterEnd silence(limits.solverEnded, limits.silence);
  WatchedSource source(fromSolverFd, silence);
  FrameReader reader(source);
  // Frames waiting in the pipe, or already taken into the reader, are no silence, however long the
  // listener took over the last one.
  const StopPredicate stop = [&] {
    return isTrue(limits.stop) ||
           (silence.reached() && !reader.frameReady() && PosixCompat::bytesAvailable(fromSolverFd) <= 0);
  };
  // Replies are small and many: one write each, without signal-mask calls around every one.
  const PosixCompat::PipeSignalBlock pipeSignal;
  FdPipeSink replies(toSolverFd, [&] {
    return isTrue(limits.stop) || isTrue(limits.solverEnded) || isTrue(limits.dropWaitingReplies);
  });
  // The bytes taken that were not handled (the rest of a frame being read, frames not reached yet) are
  // lost with what still waits in the pipe.
  auto stopped = [&] {
    logDiscarded(fromSolverFd, reader.buffered());
    return false;
  };

  if (stop()) return stopped();
  for (;;) {
    if (!reader.frameReady()) {
      short revents = 0;
      const int polled = reader.wait(100, revents);
      if (stop()) return stopped();
      if (polled == 0) continue;
      // A hang-up: the end of the stream, within a frame whose start was taken or between frames.
      if ((revents & POLLIN) == 0) return stopped();
    }
    int number = -1;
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
        log(9) << "The solver's message stream is broken (a frame longer than " << kMaxPayloadLength
               << " bytes); no further messages are read" << std::endl;
        if (unhandled) *unhandled = reader.buffered();
        return true;
      }
      if (rc == 0) {
        number = message->number();
        if (std::unique_ptr<TRUVOMsg> reply = handleMessage(*message, events)) {
          writeMessageLocked(*reply, replies);
        }
      }
    } catch (const std::exception& e) {
      log(9) << "Handling solver message " << number << " failed: " << e.what() << std::endl;
    } catch (...) {
      log(9) << "Handling solver message " << number << " failed" << std::endl;
    }
    if (stop()) return stopped();
  }
}

std::uint64_t TRUVOExecutor::discardInput(int fd, const ServeLimits& limits, std::uint64_t alreadyTaken) {
  SilenceAfterEnd silence(limits.solverEnded, limits.silence);
  WatchedSource source(fd, silence);
  char buffer[4096];
  while (!isTrue(limits.stop) && !(silence.reached() && PosixCompat::bytesAvailable(fd) <= 0)) {
    short events = 0;
    const int polled = source.poll(100, events);
    if (polled == 0) continue;
    if (polled < 0 || (events & POLLIN) == 0 || source.read(buffer, sizeof buffer) <= 0) break;
  }
  return logDiscarded(fd, alreadyTaken + source.consumed());
}

void TRUVOExecutor::pipeioThreadBody(ThreadInfo info) {
  try {
    LogScope scope("TRUVOExecutor::pipeioThreadBody");
    const ServeLimits limits{info.stopRequested, info.childEnded, info.interrupted};
    std::uint64_t unhandled = 0;
    if (servePipe(fromSolver_->readFd(), toSolver_->writeFd(), *info.events, limits, &unhandled)) {
      // A solver waiting for a reply now sees the end of its pipe, and its further writes are taken off
      // the pipe so that it never blocks on a full one.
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
