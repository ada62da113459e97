// CKelHTTP against a real HTTP server on 127.0.0.1 (tests/support/http_server.py).
#include "KelException.h"
#include "KelHTTP.h"
#include "ServerProcess.h"
#include "TestSupport.h"
#include "platform/HttpTransfer.h"
#include "platform/UiHooks.h"
#include "RaisedMessage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

using kel::test::CaughtMessage;

using kel::test::PyHttpServer;
using kel::test::ReadBytes;
using kel::test::TempDir;
using kel::test::WriteBytes;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

class RecordingHTTP : public CKelHTTP {
public:
    std::vector<std::string> events; // "bytes index size" per chunk
    int waits = 0;

protected:
    void vDownloadState(const DWORD& bytes, const DWORD& index, const ULONGLONG& size, const wchar_t*,
                        const wchar_t*) override
    {
        events.push_back(std::to_string(bytes) + " " + std::to_string(index) + " " + std::to_string(size));
    }
    void vWaitForSpeedBalance() override { ++waits; }
};

// Collects what the library shows in message boxes.
class HttpClient : public testing::Test {
protected:
    void SetUp() override
    {
        kel::platform::SetMessageBoxHook([this](const CStringW& text, const CStringW&, UINT) {
            boxes.push_back(text.str());
            return kel::platform::kIdOk;
        });
        client.ConnectHttp(L"127.0.0.1", server.Port());
    }
    void TearDown() override { kel::platform::SetMessageBoxHook(nullptr); }

    std::string Request(int number) { return ReadBytes(server.RecordDir() + "/request-" + std::to_string(number) + ".txt"); }
    std::wstring Url(const std::string& path)
    {
        return Wide("http://127.0.0.1:" + std::to_string(server.Port()) + path);
    }

    PyHttpServer server;
    TempDir local;
    RecordingHTTP client;
    std::vector<std::wstring> boxes;
};

const std::wstring kKorean(5000, L'가');

} // namespace

TEST_F(HttpClient, PostSendsTheSevenHeadersInOrderAndTheBodyBytes)
{
    const CStringW result = client.SendRequestHttp(L"/form", L"name=홍길동&x=1");
    EXPECT_EQ(result.str(), L"ok");
    const std::string request = Request(1);
    const std::string expectedHeaders = "POST /form HTTP/1.1\n"
                                        "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\n"
                                        "Accept: text/html, application/xhtml+xml, */*\n"
                                        "Referer: http://localhost/kelcommon/\n"
                                        "Accept-Language: ko-KR\n"
                                        "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\n"
                                        "Content-Type: application/x-www-form-urlencoded\n"
                                        "Accept-Encoding: gzip, deflate\n"
                                        "Connection: Keep-Alive\n"
                                        "Content-Length: 18\n\n";
    EXPECT_EQ(request, expectedHeaders + "name=홍길동&x=1");

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0], StartsWith(L"HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(boxes[0], HasSubstr(L"\r\nContent-Length: 2\r\n"));
    EXPECT_THAT(boxes[0], testing::EndsWith(L"\r\n\r\n"));
}

TEST_F(HttpClient, AnEmptyBodySendsAnEmptyRequestBody)
{
    client.SendRequestHttp(L"/form", L"");
    EXPECT_THAT(Request(1), testing::EndsWith("Content-Length: 0\n\n"));
}

TEST_F(HttpClient, AStatusOtherThan200GivesAnEmptyResultAfterTheHeaderBox)
{
    EXPECT_EQ(client.SendRequestHttp(L"/missing", L"a=1").str(), L"");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0], StartsWith(L"HTTP/1.1 404 Not Found\r\n"));
}

TEST_F(HttpClient, CharactersAcrossChunkBoundariesAndCompressedAnswersComeOutWhole)
{
    // 15000 bytes of three-byte characters: 4096 is not a multiple of three.
    EXPECT_EQ(client.SendRequestHttp(L"/korean", L"").str(), kKorean);
    EXPECT_EQ(client.SendRequestHttp(L"/gzip", L"").str(), kKorean);
    EXPECT_EQ(client.SendRequestHttp(L"/deflate", L"").str(), kKorean);
    EXPECT_THAT(boxes[1], HasSubstr(L"Content-Encoding: gzip\r\n"));
}

TEST_F(HttpClient, DownloadReportsTheContentLengthWithEveryChunk)
{
    const std::string path = local / "bytes.bin";
    client.Download(Url("/bytes?n=10000").c_str(), Wide(path).c_str(), 0);
    EXPECT_THAT(client.events, ElementsAre("4096 0 10000", "4096 1 10000", "1808 2 10000"));
    EXPECT_EQ(client.waits, 4);
    const std::string bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 10000u);
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(bytes[i]), i % 256) << i;
}

TEST_F(HttpClient, WithoutAContentLengthTheSizeIsWhatArrivedSoFar)
{
    const std::string path = local / "chunked.bin";
    client.Download(Url("/chunked?sizes=4096,4096,100").c_str(), Wide(path).c_str(), 0);
    EXPECT_THAT(client.events, ElementsAre("4096 0 4096", "4096 1 8192", "100 2 8292"));
    EXPECT_EQ(ReadBytes(path).size(), 8292u);
}

TEST_F(HttpClient, AnEmptyDownloadCreatesAnEmptyFileWithoutProgress)
{
    const std::string path = local / "empty.bin";
    client.Download(Url("/bytes?n=0").c_str(), Wide(path).c_str(), 0);
    EXPECT_TRUE(client.events.empty());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ReadBytes(path), "");
}

TEST_F(HttpClient, AnErrorStatusFailsTheDownloadAndKeepsTheLocalFile)
{
    const std::string path = local / "keep.bin";
    WriteBytes(path, "precious");
    const std::wstring message = CaughtMessage([&] { client.Download(Url("/missing").c_str(), Wide(path).c_str(), 0); });
    EXPECT_THAT(message, HasSubstr(L"404 Not Found"));
    EXPECT_EQ(ReadBytes(path), "precious");
    // The connection is dropped with the failure.
    EXPECT_EQ(CaughtMessage([&] { client.Download(Url("/bytes?n=1").c_str(), Wide(path).c_str(), 0); }),
              L"KelException : Connection이 없습니다.");
}

TEST_F(HttpClient, AnUnwritableDestinationNamesTheFile)
{
    const std::string path = local / "no-folder/a.bin";
    EXPECT_EQ(CaughtMessage([&] { client.Download(Url("/bytes?n=10").c_str(), Wide(path).c_str(), 0); }),
              L"KelException : " + Wide(path) + L" : No such file or directory");
}

TEST_F(HttpClient, NothingWorksAfterCloseHttp)
{
    client.CloseHttp();
    const std::wstring noConnection = L"KelException : Connection이 없습니다.";
    EXPECT_EQ(CaughtMessage([&] { client.SendRequestHttp(L"/form", L""); }), noConnection);
    EXPECT_EQ(CaughtMessage([&] { client.Download(Url("/bytes?n=1").c_str(), Wide(local / "a").c_str(), 0); }),
              noConnection);
    EXPECT_THAT(CaughtMessage([&] { client.ConnectHttp(L"127.0.0.1", server.Port()); }),
                StartsWith(L"KelException : The requested operation cannot be carried out because the handle"));
    client.CloseHttp();
}

TEST(HttpClientFailures, AClosedPortFailsWithCannotConnectAfterOneRetry)
{
    RecordingHTTP client;
    client.ConnectHttp(L"127.0.0.1", kel::test::FreeLoopbackPort());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(CaughtMessage([&] { client.SendRequestHttp(L"/form", L""); }),
                StartsWith(L"KelException : A connection with the server could not be established. : "));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

// Port 0 asks for the service's default port (80). Through a proxy (the test
// server) the request line shows the address the client meant.
TEST(HttpClientPorts, PortZeroMeansTheDefaultHttpPort)
{
    PyHttpServer proxy;
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
    setenv("http_proxy", proxyUrl.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    kel::platform::SetMessageBoxHook([](const CStringW&, const CStringW&, UINT) { return kel::platform::kIdOk; });
    RecordingHTTP client;
    client.ConnectHttp(L"kel.invalid", 0);
    const CStringW result = client.SendRequestHttp(L"/form", L"a=1");
    kel::platform::SetMessageBoxHook(nullptr);
    unsetenv("http_proxy");
    EXPECT_EQ(result.str(), L"ok");
    EXPECT_THAT(ReadBytes(proxy.RecordDir() + "/request-1.txt"), StartsWith("POST http://kel.invalid/form HTTP/1.1\n"));
}

TEST(HttpClientFailures, DownloadBeforeConnectHttpNeedsAConnection)
{
    RecordingHTTP client;
    EXPECT_EQ(CaughtMessage([&] { client.Download(L"http://127.0.0.1:1/", L"/nonexistent/x", 0); }),
              L"KelException : Connection이 없습니다.");
    EXPECT_THAT(CaughtMessage([&] { client.ConnectHttp(L"", 80); }),
                StartsWith(L"KelException : The server name or address could not be resolved."));
}

namespace {

// The names in a folder, so a test sees a temporary file left behind.
std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::filesystem::perms ModeOf(const std::string& path)
{
    return std::filesystem::status(path).permissions();
}

// Checks at every hook that the chunk is already on disk, in a file beside
// the target, while the target itself still holds what it held before.
class ReplacingHTTP : public RecordingHTTP {
public:
    std::string before; // the target's content before the download
    std::vector<std::string> faults;

protected:
    void vDownloadState(const DWORD& bytes, const DWORD& index, const ULONGLONG& size, const wchar_t* url,
                        const wchar_t* localPath) override
    {
        RecordingHTTP::vDownloadState(bytes, index, size, url, localPath);
        const std::filesystem::path target(localPath);
        if (ReadBytes(target.string()) != before)
            faults.push_back("target changed before the end, at chunk " + std::to_string(index));
        std::uintmax_t written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
            if (entry.path() != target)
                written = std::max(written, entry.file_size());
        if (written < ULONGLONG(index) * kChunkSize + bytes)
            faults.push_back("chunk " + std::to_string(index) + " not yet written");
    }
};

} // namespace

TEST_F(HttpClient, OnlyWebAndFtpAddressesAreFollowedFirstOrAfterARedirect)
{
    const std::string secret = local / "secret.txt";
    WriteBytes(secret, "not for the network");
    TempDir into;
    const std::wstring target = Wide(into / "copy.txt");
    const std::wstring refused = L"KelException : The URL scheme could not be recognized or is not supported.";

    EXPECT_THAT(CaughtMessage([&] { client.Download(Wide("file://" + secret).c_str(), target.c_str(), 0); }),
                StartsWith(refused));
    client.ConnectHttp(L"127.0.0.1", server.Port());
    EXPECT_THAT(
        CaughtMessage([&] { client.Download(Url("/redirect?to=file://" + secret).c_str(), target.c_str(), 0); }),
        StartsWith(refused));
    client.ConnectHttp(L"127.0.0.1", server.Port());
    // Refused before any connection is tried: port 1 would say "cannot connect".
    for (const char* url : {"dict://127.0.0.1:1/d", "gopher://127.0.0.1:1/", "telnet://127.0.0.1:1"}) {
        EXPECT_THAT(CaughtMessage([&] { client.Download(Wide(url).c_str(), target.c_str(), 0); }), StartsWith(refused))
            << url;
        client.ConnectHttp(L"127.0.0.1", server.Port());
    }
    EXPECT_TRUE(Names(into.path()).empty());

    // A redirect to another web address is still followed.
    client.Download(Url("/redirect?to=/bytes%3Fn%3D10").c_str(), target.c_str(), 0);
    EXPECT_EQ(ReadBytes(into / "copy.txt").size(), 10u);
}

TEST(HttpClientProtocols, AnFtpAddressDownloadsToo)
{
    kel::test::PyFtpServer ftp;
    WriteBytes(ftp.Root() + "/a.bin", "over ftp");
    TempDir local;
    RecordingHTTP client;
    client.ConnectHttp(L"127.0.0.1", ftp.Port());
    const std::string url = "ftp://kel:secret@127.0.0.1:" + std::to_string(ftp.Port()) + "/a.bin";
    client.Download(Wide(url).c_str(), Wide(local / "a.bin").c_str(), 0);
    EXPECT_EQ(ReadBytes(local / "a.bin"), "over ftp");
}

// The limit is lowered for the test so that it need not wait 30 seconds.
TEST_F(HttpClient, AResponseThatCrawlsBelowTheLowSpeedLimitFailsWithATimeOut)
{
    const kel::platform::HttpLowSpeedLimit usual = kel::platform::GetHttpLowSpeedLimit();
    EXPECT_EQ(usual.bytes, 1024);
    EXPECT_EQ(usual.seconds, 30);
    kel::platform::SetHttpLowSpeedLimit({1024, 1});
    const std::string path = local / "slow.bin";
    WriteBytes(path, "precious");
    // Two bytes a second for four seconds: it would end, but far too slowly.
    const std::wstring message =
        CaughtMessage([&] { client.Download(Url("/trickle?n=8&every=500").c_str(), Wide(path).c_str(), 0); });
    client.ConnectHttp(L"127.0.0.1", server.Port());
    const std::wstring post = CaughtMessage([&] { client.SendRequestHttp(L"/trickle?n=8&every=500", L""); });
    kel::platform::SetHttpLowSpeedLimit(usual);
    EXPECT_THAT(message, StartsWith(L"KelException : The operation timed out."));
    EXPECT_THAT(post, StartsWith(L"KelException : The operation timed out."));
    EXPECT_EQ(ReadBytes(path), "precious");
    EXPECT_THAT(Names(local.path()), ElementsAre("slow.bin"));
}

TEST_F(HttpClient, AResponseTextPastItsBoundFailsInsteadOfGrowing)
{
    static_assert(CKelHTTP::kMaxResponseBytes == 64u << 20);
    const std::wstring message = CaughtMessage([&] { client.SendRequestHttp(L"/bomb?mib=65", L""); });
    EXPECT_THAT(message, HasSubstr(L"64 MiB"));
    // Within the bound a compressed answer still comes out whole.
    client.ConnectHttp(L"127.0.0.1", server.Port());
    EXPECT_EQ(client.SendRequestHttp(L"/text?n=1500000", L"").GetLength(), 500000);
}

TEST_F(HttpClient, AnInterruptedDownloadKeepsTheOldFileAndLeavesNoTemporary)
{
    const std::string path = local / "good.bin";
    WriteBytes(path, "precious");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                                           | std::filesystem::perms::group_read);
    ReplacingHTTP replacing;
    replacing.before = "precious";
    replacing.ConnectHttp(L"127.0.0.1", server.Port());
    const std::wstring message =
        CaughtMessage([&] { replacing.Download(Url("/cut?n=300000&send=150000").c_str(), Wide(path).c_str(), 0); });
    EXPECT_THAT(message, StartsWith(L"KelException : The connection with the server was terminated abnormally."));
    EXPECT_FALSE(replacing.events.empty()); // pieces were written before the cut
    EXPECT_EQ(ReadBytes(path), "precious");
    EXPECT_THAT(Names(local.path()), ElementsAre("good.bin"));

    // A whole download replaces the file and keeps its mode.
    replacing.ConnectHttp(L"127.0.0.1", server.Port());
    replacing.Download(Url("/bytes?n=100000").c_str(), Wide(path).c_str(), 0);
    EXPECT_EQ(ReadBytes(path).size(), 100000u);
    EXPECT_EQ(ModeOf(path), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                                | std::filesystem::perms::group_read);
    EXPECT_THAT(Names(local.path()), ElementsAre("good.bin"));
    EXPECT_TRUE(replacing.faults.empty()) << replacing.faults.front();
}

TEST_F(HttpClient, ANewFileGetsTheModeTheUmaskAllows)
{
    const mode_t mask = umask(027);
    umask(mask);
    const std::string path = local / "new.bin";
    client.Download(Url("/bytes?n=10").c_str(), Wide(path).c_str(), 0);
    EXPECT_EQ(static_cast<unsigned>(ModeOf(path)), 0666u & ~mask);
}
