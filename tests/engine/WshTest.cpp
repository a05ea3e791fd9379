/*
 * Exercises the script host through its life cycle: create an engine, add text, run it, look up a
 * function by name and invoke it. A step taken out of order is refused with a fixed code, and the
 * tests pin down which one. Errors inside a script come back as a result code, while the details
 * wait in the host until GetScriptError fetches them. Further tests cover how values cross between
 * script and host, the limits on time and memory, and loading a script from a file.
 */
#include "shared/engine/Wsh.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Makes a string object, so that comparisons look at the characters and not at the pointers.
std::u16string Text(const char16_t* s) { return s; }

// Brings a host to the state where functions can be looked up. A failed step is reported, but the
// host is still returned, as ASSERT cannot be used in a function with a return value.
std::unique_ptr<CWsh> RunningJScript(const char16_t* script) {
    auto host = CWsh::CreateInstance();
    EXPECT_EQ(host->CreateJScript(), S_OK);
    EXPECT_EQ(host->AddScriptText(script), S_OK);
    EXPECT_EQ(host->Run(), S_OK);
    return host;
}

// Without an engine the steps that would drive it give E_UNEXPECTED, while the two queries give
// E_FAIL.
TEST(WshTest, OperationsWithoutEngine) {
    auto host = CWsh::CreateInstance();
    EXPECT_EQ(host->Run(), E_UNEXPECTED);
    EXPECT_EQ(host->AddScriptText(u"var a = 1;"), E_UNEXPECTED);
    // The file does not exist either, yet the missing engine is what gets reported; with an engine
    // the answer would be file not found.
    EXPECT_EQ(host->LoadScriptFile(u"/nonexistent.js"), E_UNEXPECTED);
    EXPECT_EQ(host->Close(), E_UNEXPECTED);
    DISPID id = 0;
    EXPECT_EQ(host->GetDispId(u"GetEvalPoint", &id), E_FAIL);
    ScriptError err;
    EXPECT_EQ(host->GetScriptError(&err), E_FAIL);
}

// A second engine is refused whether its language is the same or another. Calling f afterwards
// shows that the refusals did no harm to the first engine.
TEST(WshTest, SecondEngineIsRefusedAndFirstKept) {
    auto host = CWsh::CreateInstance();
    ASSERT_EQ(host->CreateJScript(), S_OK);
    EXPECT_EQ(host->CreateVBScript(), E_UNEXPECTED);
    EXPECT_EQ(host->CreateJScript(), E_UNEXPECTED);
    ASSERT_EQ(host->AddScriptText(u"function f() { return 7; }"), S_OK);
    ASSERT_EQ(host->Run(), S_OK);
    DISPID id = 0;
    ASSERT_EQ(host->GetDispId(u"f", &id), S_OK);
    platform::ScriptValue v;
    ASSERT_EQ(host->Invoke(id, {}, &v), S_OK);
    EXPECT_EQ(v.type, platform::ScriptValueType::Int32);
    EXPECT_EQ(v.intValue, 7);
}

TEST(WshTest, VBScriptEngineIsUnavailable) {
    auto host = CWsh::CreateInstance();
    EXPECT_EQ(host->CreateVBScript(), REGDB_E_CLASSNOTREG);
    // The host stays without an engine.
    EXPECT_EQ(host->AddScriptText(u"Function GetFuncName(n)\nEnd Function"), E_UNEXPECTED);
    // The failed attempt does not count as an engine, so a working one can still be created.
    EXPECT_EQ(host->CreateJScript(), S_OK);
}

TEST(WshTest, DispIdBeforeRunFails) {
    auto host = CWsh::CreateInstance();
    ASSERT_EQ(host->CreateJScript(), S_OK);
    ASSERT_EQ(host->AddScriptText(u"function f() { return 1; }"), S_OK);
    DISPID id = 0;
    // Adding text does not make f known; only Run does. Before Run and after Close the lookup
    // gives E_FAIL, whereas a running host that lacks the name gives DISP_E_UNKNOWNNAME.
    EXPECT_EQ(host->GetDispId(u"f", &id), E_FAIL);
    ASSERT_EQ(host->Run(), S_OK);
    EXPECT_EQ(host->GetDispId(u"f", &id), S_OK);
    EXPECT_EQ(host->GetDispId(u"missing", &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(host->Close(), S_OK);
    EXPECT_EQ(host->GetDispId(u"f", &id), E_FAIL);
}

TEST(WshTest, SyntaxErrorOnThirdLineReportsLineThree) {
    auto host = CWsh::CreateInstance();
    ASSERT_EQ(host->CreateJScript(), S_OK);
    // The faulty text is the third line counted from 1. The line number and the text of that line
    // are reported, while the unknown column stays at -1.
    EXPECT_TRUE(Failed(host->AddScriptText(u"var a = 1;\nvar b = 2;\nvar c = (;\nvar d = 4;\n")));
    ScriptError err;
    ASSERT_EQ(host->GetScriptError(&err), S_OK);
    EXPECT_EQ(err.valid, 1);
    EXPECT_EQ(err.line, 3);
    EXPECT_EQ(err.column, -1);
    EXPECT_EQ(err.scode, platform::kScriptSyntaxError);
    EXPECT_NE(err.description[0], 0);
    EXPECT_EQ(Text(err.sourceLine), u"var c = (;");
    // Fetched once: a second call finds nothing waiting.
    EXPECT_EQ(host->GetScriptError(&err), E_FAIL);
    // A script that failed to compile still runs (with nothing in it).
    EXPECT_EQ(host->Run(), S_OK);
    DISPID id;
    // The host counts as running, so the answer is "unknown name" and not E_FAIL. Even the valid
    // first line was not executed.
    EXPECT_EQ(host->GetDispId(u"a", &id), DISP_E_UNKNOWNNAME);
}

TEST(WshTest, RuntimeErrorInRunIsReportedWithLine) {
    auto host = CWsh::CreateInstance();
    ASSERT_EQ(host->CreateJScript(), S_OK);
    // This text compiles, because a call to an undefined function fails only when it is executed.
    // The error therefore comes from Run and not from AddScriptText.
    ASSERT_EQ(host->AddScriptText(u"var a = 1;\nundefinedFunction();\n"), S_OK);
    EXPECT_EQ(host->Run(), SCRIPT_E_REPORTED);
    // Unlike a failed compile, a failed run leaves nothing that could be called.
    EXPECT_FALSE(host->HasDispatch());
    ScriptError err;
    ASSERT_EQ(host->GetScriptError(&err), S_OK);
    EXPECT_EQ(err.line, 2);
    EXPECT_EQ(err.scode, platform::kScriptRuntimeError);
}

// Hands the error to the host directly, without any engine, to see what becomes of fields that
// nobody filled in: line and column stay at -1 and the source line is empty.
TEST(WshTest, ErrorWithoutPositionLeavesMinusOne) {
    auto host = CWsh::CreateInstance();
    platform::ScriptErrorInfo info;
    info.hasException = true;
    info.scode = 5;
    info.description = u"broken";
    host->OnScriptError(info);
    ScriptError err;
    ASSERT_EQ(host->GetScriptError(&err), S_OK);
    EXPECT_EQ(err.line, -1);
    EXPECT_EQ(err.column, -1);
    EXPECT_EQ(err.scode, 5);
    EXPECT_EQ(Text(err.description), u"broken");
    EXPECT_EQ(err.sourceLine[0], 0);
}

TEST(WshTest, LongErrorTextIsCutAndTerminated) {
    auto host = CWsh::CreateInstance();
    platform::ScriptErrorInfo info;
    info.hasException = true;
    info.description = std::u16string(5000, u'x');
    host->OnScriptError(info);
    ScriptError err;
    ASSERT_EQ(host->GetScriptError(&err), S_OK);
    // Text reads up to the terminator, so a length of 4096 shows both that the 5000 characters
    // were cut and that the zero stands right behind them.
    EXPECT_EQ(Text(err.description).size(), 4096u);
}

// Calls one function with 0 to 8 and checks only the type of each result. 2.9 must not become an
// integer, and 1e12 is whole but beyond the 32-bit range, so it comes back as Double. Argument 8
// matches no case, and the resulting undefined is Empty, which is kept apart from Null.
TEST(WshTest, ReturnValuesKeepTheirType) {
    auto host = RunningJScript(u"function f(n) { switch (n) {\n"
                               u" case 0: return 42; case 1: return 2.9; case 2: return -2.9; case 3: return 'abc';\n"
                               u" case 4: return true; case 5: return null; case 6: return {}; case 7: return 1e12; }\n"
                               u"}\n");
    DISPID id;
    ASSERT_EQ(host->GetDispId(u"f", &id), S_OK);
    struct Row {
        const char* name;
        int arg;
        platform::ScriptValueType type;
    } rows[] = {
        {"int", 0, platform::ScriptValueType::Int32},
        {"positive real", 1, platform::ScriptValueType::Double},
        {"negative real", 2, platform::ScriptValueType::Double},
        {"string", 3, platform::ScriptValueType::String},
        {"bool", 4, platform::ScriptValueType::Bool},
        {"null", 5, platform::ScriptValueType::Null},
        {"object", 6, platform::ScriptValueType::Object},
        {"large whole number", 7, platform::ScriptValueType::Double},
        {"undefined", 8, platform::ScriptValueType::Empty},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::ScriptValue v;
        platform::ScriptArg arg = platform::ScriptArg::Int(row.arg);
        ASSERT_EQ(host->Invoke(id, {&arg, 1}, &v), S_OK);
        EXPECT_EQ(v.type, row.type);
    }
}

// The same native array is read in two ways: by plain index in sum, and through the VBArray
// wrapper in viaVB.
TEST(WshTest, ArrayArgumentAndVBArrayWrapper) {
    auto host = RunningJScript(
        u"function sum(n, board) { var s = 0; for (var i = 0; i < 64; i++) s += board[i]; return s * n; }\n"
        u"function viaVB(n, board) { var a = new VBArray(board).toArray(); return a[n] + new VBArray(board).ubound(); "
        u"}\n");
    int32_t cells[64];
    for (int i = 0; i < 64; ++i) cells[i] = i % 3;
    platform::ScriptArg args[] = {platform::ScriptArg::Int(2), platform::ScriptArg::IntArray(cells)};
    DISPID id;
    platform::ScriptValue v;
    ASSERT_EQ(host->GetDispId(u"sum", &id), S_OK);
    ASSERT_EQ(host->Invoke(id, args, &v), S_OK);
    // The values 0, 1, 2 repeat over 64 cells, so the sum is 21 + 42 = 63, and the first argument
    // doubles it to 126.
    EXPECT_EQ(v.intValue, 2 * 63); // 21 ones and 21 twos
    ASSERT_EQ(host->GetDispId(u"viaVB", &id), S_OK);
    ASSERT_EQ(host->Invoke(id, args, &v), S_OK);
    // a[2] is 2, and ubound gives the last index, 63, not the length 64.
    EXPECT_EQ(v.intValue, 2 + 63);
}

TEST(WshTest, EndlessLoopEndsByTimeLimitAndHostRefusesFurtherCalls) {
    auto host = CWsh::CreateInstance();
    host->SetTimeLimit(100);
    ASSERT_EQ(host->CreateJScript(), S_OK);
    // The inner try and catch sit in an outer endless loop, so a stop that the script could catch
    // would not end it.
    ASSERT_EQ(host->AddScriptText(u"function spin() { for (;;) { try { while (true) {} } catch (e) {} } }\n"
                                  u"function ok() { return 1; }\n"),
              S_OK);
    ASSERT_EQ(host->Run(), S_OK);
    DISPID spin, ok;
    // Both ids are fetched before the overrun, so the refusal at the end comes from Invoke and not
    // from the lookup.
    ASSERT_EQ(host->GetDispId(u"spin", &spin), S_OK);
    ASSERT_EQ(host->GetDispId(u"ok", &ok), S_OK);
    platform::ScriptValue v;
    // Returning at all shows the limit ended the endless loop.
    EXPECT_EQ(host->Invoke(spin, {}, &v), DISP_E_EXCEPTION);
    ScriptError err;
    ASSERT_EQ(host->GetScriptError(&err), S_OK);
    EXPECT_EQ(err.scode, platform::kScriptTimeout);
    // A script that overran once is not run again.
    EXPECT_EQ(host->Invoke(ok, {}, &v), DISP_E_EXCEPTION);
}

// The time limit covers global code too. Here the overrun surfaces from Run, which reports it like
// any other runtime error and leaves nothing to call.
TEST(WshTest, EndlessLoopInGlobalCodeEndsRun) {
    auto host = CWsh::CreateInstance();
    host->SetTimeLimit(50);
    ASSERT_EQ(host->CreateJScript(), S_OK);
    ASSERT_EQ(host->AddScriptText(u"while (true) {}"), S_OK);
    EXPECT_EQ(host->Run(), SCRIPT_E_REPORTED);
    EXPECT_FALSE(host->HasDispatch());
}

TEST(WshTest, MemoryHogFailsInsteadOfExhaustingTheProcess) {
    // The string doubles on each pass, so it would reach 2^30 characters after 30 passes. The code
    // checked at the end shows that memory, not time, stopped it.
    auto host = RunningJScript(u"function hog() { var a = [], s = 'x'; for (;;) { s = s + s; a.push(s); } }");
    DISPID id;
    ASSERT_EQ(host->GetDispId(u"hog", &id), S_OK);
    platform::ScriptValue v;
    EXPECT_EQ(host->Invoke(id, {}, &v), DISP_E_EXCEPTION);
    ScriptError err;
    ASSERT_EQ(host->GetScriptError(&err), S_OK);
    EXPECT_EQ(err.scode, platform::kScriptOutOfMemory);
}

TEST(WshTest, ScriptsHaveNoHostObjects) {
    // typeof yields "undefined" for a name that does not exist and does not throw, so five absent
    // objects give that word five times in a row.
    auto host = RunningJScript(u"function probe() { return typeof require + typeof print + typeof ActiveXObject + "
                               u"typeof WScript + typeof Duktape; }");
    DISPID id;
    ASSERT_EQ(host->GetDispId(u"probe", &id), S_OK);
    platform::ScriptValue v;
    ASSERT_EQ(host->Invoke(id, {}, &v), S_OK);
    EXPECT_EQ(v.text, u"undefinedundefinedundefinedundefinedundefined");
}

TEST(WshTest, LoadScriptFile) {
    // Must be a writable array, because mkstemp replaces the X characters with the name it chose.
    char path[] = "/tmp/wshtestXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // CP932 text: the name comes back as UTF-16.
    const char script[] = "function GetFuncName(n) { return n == 0 ? '\x83\x65\x83\x58\x83\x67' : null; }\n";
    // One byte less than the array, so the terminating zero does not end up in the file.
    ASSERT_EQ(write(fd, script, sizeof script - 1), static_cast<ssize_t>(sizeof script - 1));
    close(fd);
    auto host = CWsh::CreateInstance();
    ASSERT_EQ(host->CreateJScript(), S_OK);
    std::string p = path;
    ASSERT_EQ(host->LoadScriptFile(std::u16string(p.begin(), p.end())), S_OK);
    ASSERT_EQ(host->Run(), S_OK);
    DISPID id;
    ASSERT_EQ(host->GetDispId(u"GetFuncName", &id), S_OK);
    platform::ScriptValue v;
    platform::ScriptArg arg = platform::ScriptArg::Int(0);
    ASSERT_EQ(host->Invoke(id, {&arg, 1}, &v), S_OK);
    EXPECT_EQ(v.text, u"テスト");
    unlink(path);
}

TEST(WshTest, MissingScriptFileGivesFileNotFound) {
    auto host = CWsh::CreateInstance();
    ASSERT_EQ(host->CreateJScript(), S_OK);
    // The directory is missing as well, but the result is still "file not found" and not a
    // separate code for the path.
    EXPECT_EQ(host->LoadScriptFile(u"/tmp/no-such-dir-wsh/none.js"), HResultFromWin32(ERROR_FILE_NOT_FOUND));
}

// These calls are answered by the host itself, with no engine created. An unknown item name and a
// null name are told apart by their codes.
TEST(WshTest, SiteOperations) {
    auto host = CWsh::CreateInstance();
    std::uint32_t lcid;
    EXPECT_EQ(host->GetLCID(&lcid), E_NOTIMPL);
    std::shared_ptr<void> item;
    void* typeInfo = nullptr;
    EXPECT_EQ(host->GetItemInfo(u"anything", SCRIPTINFO_IUNKNOWN, &item, &typeInfo), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(host->GetItemInfo(nullptr, SCRIPTINFO_IUNKNOWN, &item, &typeInfo), E_FAIL);
    std::u16string version;
    EXPECT_EQ(host->GetDocVersionString(&version), S_OK);
    EXPECT_EQ(version, u"RorureZezora 1.0");
}

} // namespace
