#pragma once
// Opening a link with the desktop's default handler, without waiting for it.

#include <string>

namespace tamsel::platform {

class Shell {
  public:
    virtual ~Shell() = default;
    // `link` is GBK text. Failures are not reported.
    virtual void OpenLink(const std::string& link) = 0;
};

}  // namespace tamsel::platform
