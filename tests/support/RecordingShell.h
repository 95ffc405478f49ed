#pragma once
// A shell service for tests: records the links it was asked to open.

#include <string>
#include <vector>

#include "core/platform/Shell.h"

namespace tamsel::test {

class RecordingShell final : public platform::Shell {
  public:
    void OpenLink(const std::string& link) override { opened.push_back(link); }
    std::vector<std::string> opened;
};

}  // namespace tamsel::test
