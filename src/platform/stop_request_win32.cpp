#include "platform/stop_request.h"

namespace {

// A close request from outside reaches the window as WM_CLOSE; the window toolkit turns it into a close.
class Win32StopRequest : public IStopRequest
{
public:
    [[nodiscard]] int fd() const override { return -1; }
    bool take() override { return false; }
    void stopAsRequested() override {}
};

} // namespace

std::unique_ptr<IStopRequest> watchStopRequests()
{
    return std::make_unique<Win32StopRequest>();
}
