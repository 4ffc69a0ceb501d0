// An owned descriptor is closed exactly once, by whoever owns it last, and never one handed away.
#include "diagnostics/FileDescriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace ORVELKASTOSolver {
namespace {

// F_GETFD only reads the descriptor flags, so the probe changes nothing, and it fails with -1 once
// the number is closed. Numbers get reused, so a closed result holds only while nothing else in
// the process opens a descriptor.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int openDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  return fd;
}

TEST(FileDescriptorTest, LastOwnerClosesAndMovedFromOwnsNothing) {
  const int fd = openDescriptor();
  {
    FileDescriptor first(fd);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.valid());
    FileDescriptor third;
    third = std::move(second);
    EXPECT_FALSE(second.valid());
    EXPECT_EQ(third.get(), fd);
    EXPECT_TRUE(isOpen(fd));
  }
  EXPECT_FALSE(isOpen(fd));
}

TEST(FileDescriptorTest, ResetAndMoveAssignmentCloseWhatWasOwnedBefore) {
  const int a = openDescriptor();
  const int b = openDescriptor();
  const int c = openDescriptor();
  FileDescriptor owner(a);
  owner.reset(b);
  EXPECT_FALSE(isOpen(a));
  EXPECT_TRUE(isOpen(b));
  // The temporary gives up c in the move, so its destruction at the end of this statement must not
  // close c.
  owner = FileDescriptor(c);
  EXPECT_FALSE(isOpen(b));
  EXPECT_TRUE(isOpen(c));
  owner.reset();
  EXPECT_FALSE(isOpen(c));
  EXPECT_FALSE(owner.valid());
}

TEST(FileDescriptorTest, ReleasedDescriptorStaysOpen) {
  const int fd = openDescriptor();
  {
    FileDescriptor owner(fd);
    // After release the destructor has nothing to close, so the test closes fd itself.
    EXPECT_EQ(owner.release(), fd);
    EXPECT_EQ(owner.get(), -1);
  }
  EXPECT_TRUE(isOpen(fd));
  ::close(fd);
}

}  // namespace
}  // namespace ORVELKASTOSolver
