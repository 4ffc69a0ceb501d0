// The commit record of a set of staged files: the renames and removals that make the set take its
// targets' places, written in full (to a temporary, renamed into place) after every staged file and
// before the first rename, and removed after the last step. A record in the folder therefore means a
// commit that had begun: the next open or save into the folder finishes it, and the steps are
// idempotent (a temporary already renamed is gone; a removed file stays removed).
//
// Text form, one step a line: the header "trevalon-commit 1", then "R <id> <length> <path>" (the
// temporary "<path>.tmp-<id>" renamed onto path) or "D <length> <path>" (path removed), then
// "end <count of steps>". Paths are relative to the record's folder, '/'-separated, length-counted
// in bytes. A text that stops early, has anything else, or names a path that could leave the folder
// is no complete record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace TrevalonDataModel {

class CommitRecord {
 public:
  struct Step {
    std::string path;         // inside the record's folder
    std::string temporaryId;  // of the temporary renamed onto path; empty: path is removed
  };

  void addRename(std::string path, std::string temporaryId);
  void addRemoval(std::string path);
  const std::vector<Step>& steps() const { return steps_; }
  bool empty() const { return steps_.empty(); }

  std::string text() const;
  // The steps of text up to the first line that does not read; complete is set only for a whole
  // record.
  static CommitRecord parse(std::string_view text, bool& complete);

  // What starts text after the header: a step (into step), the end line (its count into count), a
  // line that text stops before the end of (Incomplete: a longer text may hold it), or anything else
  // (Bad). used receives the length of a whole line.
  enum class Line { Step, End, Incomplete, Bad };
  static Line parseLine(std::string_view text, size_t& used, Step& step, size_t& count);
  // The text a record starts with.
  static std::string_view header();
  // The longest line a record can have: the rename of the longest path it may name.
  static size_t longestLine();

  // A new record file name: ".trevalon-commit-<random id>".
  static std::string newFileName();
  // What every record file name starts with: ".trevalon-commit-".
  static std::string_view fileNamePrefix();
  // Whether fileName has the form newFileName makes.
  static bool isFileName(std::string_view fileName);
  // Whether path is one a record may name: relative, '/'-separated, no empty, "." or ".." part, no
  // '\' or NUL.
  static bool isInsidePath(std::string_view path);

 private:
  std::vector<Step> steps_;
};

}  // namespace TrevalonDataModel
