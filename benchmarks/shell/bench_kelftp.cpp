// bench_kelftp: moves a 256 MB file up and down over loopback with kelftp's
// transfer (CExecFTP with the 1 ms pause per chunk removed) and with curl,
// against the same FTP server in the same run, and prints both rates and
// their ratio. Then shows kelftp's own rate with the pause, on a smaller file.
//
// The program runs itself again inside run_with_ftp21.sh, because kelftp
// always connects to the default port 21.
#include "ExecFTP.h"
#include "KelLog.h"
#include "PeerRun.h"
#include "ServerProcess.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr size_t kBigFile = 256u << 20;
constexpr size_t kPacedFile = 16u << 20;
constexpr int kRounds = 4;

using Clock = std::chrono::steady_clock;

// CExecFTP as kelftp runs it, optionally without the pause before each chunk.
class CBenchFTP : public CExecFTP {
public:
    CBenchFTP(const std::vector<const wchar_t*>& arguments, bool paced)
        : CExecFTP(static_cast<int>(arguments.size()), arguments.data()), m_bPaced(paced) {}

protected:
    void vWaitForSpeedBalance() override
    {
        if (m_bPaced)
            CExecFTP::vWaitForSpeedBalance();
    }

private:
    bool m_bPaced;
};

double Kelftp(bool upload, const std::string& local, const std::string& remote, bool paced)
{
    const std::wstring localWide(local.begin(), local.end()), remoteWide(remote.begin(), remote.end());
    const std::vector<const wchar_t*> arguments = {L"KelShell", L"kelftp", L"-s", L"127.0.0.1", L"-id", L"kel",
                                                   L"-pw", L"secret", upload ? L"-up" : L"-dn", L"-bin", L"-lf",
                                                   localWide.c_str(), L"-rf", remoteWide.c_str()};
    CBenchFTP command(arguments, paced);
    const auto start = Clock::now();
    if (command.exec() != 1) {
        std::fprintf(stderr, "kelftp transfer failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Curl(bool upload, const std::string& local, const std::string& remote)
{
    const std::string url = "ftp://kel:secret@127.0.0.1:21/" + remote;
    const auto start = Clock::now();
    const int status = upload ? kel::benchmark::RunToEnd({"curl", "-s", "-S", "-T", local, url})
                              : kel::benchmark::RunToEnd({"curl", "-s", "-S", "-o", local, url});
    if (status != 0) {
        std::fprintf(stderr, "curl transfer failed (%d)\n", status);
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void CheckSize(const std::string& path, size_t size)
{
    if (std::filesystem::file_size(path) != size) {
        std::fprintf(stderr, "%s has the wrong size\n", path.c_str());
        std::exit(1);
    }
}

double MegabytesPerSecond(size_t bytes, double seconds) { return bytes / 1048576.0 / seconds; }

// Runs inside the private network namespace, with the server on port 21
// serving `root` and the working folder `work`.
int Measure(const std::string& root, const std::string& work)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    if (chdir(work.c_str()) != 0)
        return 1;
    CKelLog::Init(1, L"./Log/");
    const std::string source = work + "/source.bin";
    kel::benchmark::WriteRandomFile(source, kBigFile, 3);
    kel::benchmark::WriteRandomFile(root + "/served.bin", kBigFile, 3);

    double kelUp = 1e9, kelDown = 1e9, curlUp = 1e9, curlDown = 1e9;
    // Each round alternates which client goes first, so neither always meets
    // the caches (or the neighbours' load) in the same state.
    for (int round = 0; round < kRounds; ++round) {
        const bool curlFirst = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == curlFirst) {
                curlUp = std::min(curlUp, Curl(true, source, "curl-up.bin"));
                curlDown = std::min(curlDown, Curl(false, work + "/curl-down.bin", "served.bin"));
            } else {
                kelUp = std::min(kelUp, Kelftp(true, source, "kel-up.bin", false));
                kelDown = std::min(kelDown, Kelftp(false, work + "/kel-down.bin", "served.bin", false));
            }
        }
        CheckSize(root + "/curl-up.bin", kBigFile);
        CheckSize(root + "/kel-up.bin", kBigFile);
        CheckSize(work + "/curl-down.bin", kBigFile);
        CheckSize(work + "/kel-down.bin", kBigFile);
        for (const char* name : {"/curl-up.bin", "/kel-up.bin"})
            std::filesystem::remove(root + name);
        for (const char* name : {"/curl-down.bin", "/kel-down.bin"})
            std::filesystem::remove(work + name);
    }

    std::printf("256 MB over loopback, pyftpdlib server, best of %d\n", kRounds);
    std::printf("  upload    kelftp (no pause) %8.1f MB/s   curl %8.1f MB/s   ratio %.2f\n",
                MegabytesPerSecond(kBigFile, kelUp), MegabytesPerSecond(kBigFile, curlUp), curlUp / kelUp);
    std::printf("  download  kelftp (no pause) %8.1f MB/s   curl %8.1f MB/s   ratio %.2f\n",
                MegabytesPerSecond(kBigFile, kelDown), MegabytesPerSecond(kBigFile, curlDown), curlDown / kelDown);

    const std::string paced = work + "/paced.bin";
    kel::benchmark::WriteRandomFile(paced, kPacedFile, 3);
    const double pacedUp = Kelftp(true, paced, "paced.bin", true);
    const double pacedDown = Kelftp(false, work + "/paced-down.bin", "paced.bin", true);
    std::printf("16 MB with kelftp's 1 ms pause per 4096-byte chunk (%zu chunks)\n", kPacedFile / 4096);
    std::printf("  upload    %8.1f MB/s (%.2f s)\n", MegabytesPerSecond(kPacedFile, pacedUp), pacedUp);
    std::printf("  download  %8.1f MB/s (%.2f s)\n", MegabytesPerSecond(kPacedFile, pacedDown), pacedDown);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--measure")
        return Measure(argv[2], argv[3]);

    kel::test::TempDir work;
    const std::string root = work / "server";
    const std::string local = work / "local";
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(local);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    return kel::benchmark::RunToEnd({"/bin/sh", kel::test::SupportFile("run_with_ftp21.sh"), root, "none", self, "--measure", root, local});
}
