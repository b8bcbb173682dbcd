// A program that registers the crash handler of plotix_erru and then
// crashes inside libcrashtest:
//   vtcrash_crash_child <dump path>
// It prints "offset=<hex>", the crash's offset in that library (from
// dladdr), before it crashes. The handler starts the VTCrashu beside this
// program (in the tests a stand-in that records its arguments).
#include <plotix_err/CrashHandler.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" void crashtest_fault();

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    alarm(60);
    std::vector<shr::GString> args{u"/PRODUCT=Plotix", u"/VERSION=5.0.0",
                                   shr::GString::FromUtf8("/PROCESSID=" + std::to_string(getpid())), u"/SCREENSHOT=1"};
    plotix_err::Initialize(shr::GString::FromUtf8(argv[1]), args, 0, nullptr);
    Dl_info info{};
    void* fault = reinterpret_cast<void*>(&crashtest_fault);
    if (!dladdr(fault, &info) || !info.dli_fbase) return 3;
    std::printf("offset=%llx\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(fault) -
                                                                  reinterpret_cast<std::uintptr_t>(info.dli_fbase)));
    std::fflush(stdout);
    crashtest_fault();
    return 0;
}
