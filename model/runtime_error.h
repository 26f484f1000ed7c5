// Run-time errors and the host's request to end the run.
//
// No operation of the shell returns an error code: every failure of a console
// or file service raises a RuntimeError carrying one of the numbers below, and
// only the driver's error trap catches it. A host that must end the run (a
// signal, a lost terminal, a test script that ran out) raises Terminated
// instead, which the trap does not report but which still leads to shutdown.
#pragma once

#include <stdexcept>
#include <string>

namespace console {

enum ErrorNumber : int {
  kIllegalFunctionCall = 5,  // an argument out of range
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,  // a table made with bounds outside its limits
  kOutOfStringSpace = 14,
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// What each number means, in the words the shell's documents give it.
struct ErrorMeaning {
  int number;
  const char* meaning;
};
inline constexpr ErrorMeaning kErrorMeanings[] = {
    {kIllegalFunctionCall, "an argument out of range"},
    {kOverflow, "overflow"},
    {kOutOfMemory, "out of memory"},
    {kSubscriptOutOfRange, "subscript out of range"},
    {kOutOfStringSpace, "out of string space"},
    {kBadFileNumber, "bad file number"},
    {kFileNotFound, "file not found"},
    {kBadFileMode, "bad file mode"},
    {kDeviceIoError, "device I/O error"},
    {kDiskFull, "disk full"},
    {kBadRecordNumber, "bad record number"},
    {kBadFileName, "bad file name"},
    {kTooManyFiles, "too many files"},
    {kPermissionDenied, "permission denied"},
    {kDiskNotReady, "disk not ready"},
    {kPathFileAccessError, "path or file access error"},
    {kPathNotFound, "path not found"},
};

// The meaning of an error number, or "" for a number that is none of them.
inline const char* ErrorMeaningOf(int number) {
  for (const ErrorMeaning& row : kErrorMeanings)
    if (row.number == number) return row.meaning;
  return "";
}

class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(int number)
      : std::runtime_error("run-time error " + std::to_string(number)), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

// Raised by a host when the run must end now (SIGTERM, SIGHUP, SIGINT, a lost
// terminal, an exhausted test script). The driver answers it with shutdown.
class Terminated : public std::exception {
 public:
  const char* what() const noexcept override { return "terminated"; }
};

// Raises error 5 unless the condition holds; the common range check.
inline void Require(bool condition, int number = kIllegalFunctionCall) {
  if (!condition) throw RuntimeError(number);
}

}  // namespace console
