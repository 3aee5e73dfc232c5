// TForwardInput: where an archive read forward comes from (a pipe, standard
// input, a caller's stream): bytes in order, once, with no way back and no
// size known ahead.
#pragma once

#include <cstdint>
#include <memory>

namespace morvane {

class PlatformFile;

class TForwardInput {
 public:
  virtual ~TForwardInput() = default;

  // Up to Count bytes (Count > 0) into Buffer; 0 only at the end of the
  // input. Throws EReadError when the input fails.
  virtual int64_t Read(unsigned char* Buffer, int64_t Count) = 0;
};

// A file the platform opened (a descriptor, standard input), read from where
// it stands.
class TPlatformFileInput final : public TForwardInput {
 public:
  explicit TPlatformFileInput(std::unique_ptr<PlatformFile> File);
  ~TPlatformFileInput() override;

  int64_t Read(unsigned char* Buffer, int64_t Count) override;

 private:
  std::unique_ptr<PlatformFile> file_;
};

}  // namespace morvane
