#include "ui/FontWarmUp.h"

#include <dlfcn.h>

#include "platform/WorkerThread.h"

namespace lorrow::ui {

namespace {

// FcBool FcInit(void), from the fontconfig the toolkit already loaded: looked
// up rather than linked, so that the program needs no fontconfig of its own.
using FcInitFunction = int (*)();

FcInitFunction LoadedFcInit() {
    void* library = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) {
        return nullptr;
    }
    auto function = reinterpret_cast<FcInitFunction>(::dlsym(library, "FcInit"));
    // The toolkit holds the library for the life of the process.
    ::dlclose(library);
    return function;
}

}  // namespace

CFontWarmUp* CFontWarmUp::running_ = nullptr;

CFontWarmUp::CFontWarmUp() {
    FcInitFunction init = LoadedFcInit();
    if (init == nullptr || running_ != nullptr) {
        return;
    }
    // Without a thread the toolkit loads the configuration itself, as
    // without a warm-up.
    if (StartWorkerThread(worker_, [init] { init(); })) {
        running_ = this;
    }
}

CFontWarmUp::~CFontWarmUp() {
    Join();
}

void CFontWarmUp::Join() {
    if (worker_.joinable()) {
        worker_.join();
    }
    if (running_ == this) {
        running_ = nullptr;
    }
}

void CFontWarmUp::Await() {
    if (running_ != nullptr) {
        running_->Join();
    }
}

}  // namespace lorrow::ui
