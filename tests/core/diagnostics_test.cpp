#include "core/diagnostics.h"

#include <gtest/gtest.h>

namespace tessaron {
namespace {

SystemFacts facts(std::vector<std::string> languages = {"en-US"}) {
    return {"/home/ann", "ann", "Anns-Mac.local", "Debian GNU/Linux 12 (bookworm)", std::move(languages)};
}

TEST(DiagnosticsHeader, ThreeLines) {
    EXPECT_EQ(Diagnostics::header("1.4.1", facts()),
              "Tessaron app 1.4.1\nmacOS Debian GNU/Linux 12 (bookworm)\nLanguage en-US\n");
    EXPECT_EQ(Diagnostics::header("?", facts({})),
              "Tessaron app ?\nmacOS Debian GNU/Linux 12 (bookworm)\nLanguage ?\n");
    EXPECT_TRUE(Diagnostics::header("1", facts({"zh-Hans-CN", "en"})).ends_with("\nLanguage zh-Hans-CN\n"));
}

TEST(DiagnosticsBuild, StepLinesUseTheRawWordOrTheState) {
    EngineReport report;
    report.steps = {{"figma", StepState::ok, "Figma is here", "Install", "installed"},
                    {"plugin", StepState::todo, "", std::nullopt, ""}};
    const SystemFacts none{"", "", "", "Debian", {"en"}};
    EXPECT_EQ(Diagnostics::build("doctor says ok", report, "0.1.0", none),
              "Tessaron app 0.1.0\nmacOS Debian\nLanguage en\ndoctor says ok\n\n"
              "Steps as the app read them:\n  figma: installed\n  plugin: todo\n");
}

TEST(DiagnosticsBuild, NoReportGivesAnEmptyStepSection) {
    const std::string text = Diagnostics::build("", std::nullopt, "0.1.0", {"", "", "", "x", {}});
    EXPECT_TRUE(text.ends_with("\nSteps as the app read them:\n\n")) << text;
    EXPECT_EQ(Diagnostics::build("", EngineReport{}, "0.1.0", {"", "", "", "x", {}}), text);
}

TEST(DiagnosticsBuild, RedactsWithTheFactsAndTheOpenFileNames) {
    EngineReport report;
    report.currentFile = "Secret";
    report.openFiles = {{"Poster", 0, false, std::nullopt}, {std::nullopt, 1, false, std::nullopt}};
    const std::string text = Diagnostics::build(
        "config at /home/ann/.tessaron\nfile \"Poster\" on Anns-Mac by ann\nfile \"Secret\"", report, "0.1.0",
        facts());
    EXPECT_NE(text.find("config at ~/.tessaron\nfile \"file 1\" on <host> by <user>\n"), std::string::npos)
        << text;
    // The current file is not among the names redacted.
    EXPECT_NE(text.find("file \"Secret\""), std::string::npos) << text;
}

TEST(DiagnosticsRedact, Cases) {
    struct Case {
        const char *name;
        std::string text;
        std::string home, user, host;
        std::vector<std::string> files;
        std::string expected;
    };
    const Case cases[] = {
        {"home folder", "log in /Users/ann/Library", "/Users/ann", "", "", {}, "log in ~/Library"},
        {"empty home", "log in /Users/ann/Library", "", "", "", {}, "log in /Users/ann/Library"},
        {"home is case-sensitive", "/USERS/ANN/x", "/Users/ann", "", "", {}, "/USERS/ANN/x"},
        {"longer file name first",
         "\"Poster final\" and \"Poster\" and Poster",
         "",
         "",
         "",
         {"Poster", "Poster final"},
         "\"file 1\" and \"file 2\" and Poster"},
        {"equal lengths keep their order",
         "\"Bbb\" \"Aaa\"",
         "",
         "",
         "",
         {"Bbb", "Aaa"},
         "\"file 1\" \"file 2\""},
        {"curly quotes", "open in \u201CPlan\u201D now", "", "", "", {"Plan"}, "open in \"file 1\" now"},
        {"mixed quotes stay",
         "\u201CPlan\" and \"Plan\u201D",
         "",
         "",
         "",
         {"Plan"},
         "\u201CPlan\" and \"Plan\u201D"},
        {"empty names are dropped", "\"\" \"A\"", "", "", "", {"", "A"}, "\"\" \"file 1\""},
        {"length counts characters",
         "\"\u8BBE\u8BA1\u7A3F\" \"abcd\"",
         "",
         "",
         "",
         {"abcd", "\u8BBE\u8BA1\u7A3F"},
         "\"file 2\" \"file 1\""},
        {"host and short host in any case",
         "on Anns-Mac.local, ANNS-MAC and anns-mac.",
         "",
         "",
         "Anns-Mac.local",
         {},
         "on <host>, <host> and <host>."},
        {"host inside a longer word stays",
         "xAnns-Mac Anns-Macs Anns-Mac_1",
         "",
         "",
         "Anns-Mac.local",
         {},
         "xAnns-Mac Anns-Macs Anns-Mac_1"},
        {"leading dot of the host is skipped", "box and .box", "", "", ".box.lan", {}, "<host> and .<host>"},
        {"host without parts is used whole",
         "at...end at ... end",
         "",
         "",
         "...",
         {},
         "at<host>end at ... end"},
        {"two-letter user stays", "al is here", "", "al", "", {}, "al is here"},
        {"three-letter user as a word",
         "ann, Ann's ANN/x anne mann",
         "",
         "ann",
         "",
         {},
         "<user>, <user>'s <user>/x anne mann"},
        {"user next to non-ASCII punctuation",
         "\u7528\u6237\uFF1Aann\u3002",
         "",
         "ann",
         "",
         {},
         "\u7528\u6237\uFF1A<user>\u3002"},
        {"user next to a non-ASCII letter", "\u00E9ann", "", "ann", "", {}, "\u00E9ann"},
        {"characters with a meaning in patterns are literal",
         "a.b+c and axb+c",
         "",
         "a.b+c",
         "",
         {},
         "<user> and axb+c"},
        {"empty user and host change nothing else",
         "/Users/ann on host by user",
         "/Users/ann",
         "",
         "",
         {},
         "~ on host by user"},
        {"host replaced before the user", "mac", "", "mac", "mac", {}, "<host>"},
        {"invalid UTF-8 passes through",
         "\xFF"
         "ann\xFE",
         "",
         "ann",
         "",
         {},
         "\xFF<user>\xFE"},
        {"user beyond ASCII in any letter case",
         "\u00C5SA \u00E5sa \u00C5sa\u00E9 \u0417\u041E\u042F \u0437\u043E\u044F",
         "",
         "\u00E5sa",
         "",
         {},
         "<user> <user> \u00C5sa\u00E9 \u0417\u041E\u042F \u0437\u043E\u044F"},
        {"Cyrillic and Greek user names fold too",
         "\u0417\u041E\u042F / \u0393\u0399\u0391\u039D\u039D\u0397\u03A3",
         "",
         "\u0437\u043E\u044F",
         "\u03B3\u03B9\u03B1\u03BD\u03BD\u03B7\u03C2",
         {},
         "<user> / <host>"},
        {"folding may change the length in bytes",
         "\u212Aim and kim",
         "",
         "kim",
         "",
         {},
         "<user> and <user>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Diagnostics::redact(c.text, c.home, c.user, c.host, c.files), c.expected) << c.name;
}

TEST(DiagnosticsRedact, SecretsAreReplacedWhatNamesTheirKindStays) {
    const std::string hex64(64, 'a');
    const std::string hexMixed = "0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789";
    struct Case {
        const char *name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"Figma personal token", "FIGMA_PAT figd_AbC123-x_yz9876543210 set", "FIGMA_PAT figd_<redacted> set"},
        {"Figma OAuth token", "token=figu_0123456789abcdef", "token=figu_<redacted>"},
        {"bearer header in any case", "sent bearer eyJhbGciOi.J9.x-y_z and more",
         "sent bearer <redacted> and more"},
        {"authorization header to the end of its line", "Authorization: Basic dXNlcjpwYXNz\nnext line",
         "Authorization: <redacted>\nnext line"},
        {"OpenAI and Anthropic keys", "keys sk-proj-AbCdEf0123456789xyz sk-ant-api03-ABCDEFGHIJKLMNOPQRS",
         "keys sk-<redacted> sk-<redacted>"},
        {"GitHub tokens",
         "ghp_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 github_pat_11ABCDEFG0123456789_abcdefghij",
         "ghp_<redacted> github_pat_<redacted>"},
        {"Slack, AWS and Google keys",
         "xoxb-1234-5678-abcdefgh AKIAIOSFODNN7EXAMPLE AIzaSyA1234567890abcdefghijklmnopqrstu",
         "xoxb-<redacted> AKIA<redacted> AIza<redacted>"},
        {"settings named as secrets", "ANTHROPIC_API_KEY=abc123 GH_TOKEN: \"x y\" password = hunter2;",
         "ANTHROPIC_API_KEY=<redacted> GH_TOKEN: \"<redacted> y\" password = <redacted>;"},
        {"password in a proxy address", "HTTPS_PROXY=http://ann:s3cr%40t@proxy:3128/ ok",
         "HTTPS_PROXY=http://ann:<redacted>@proxy:3128/ ok"},
        {"address without a password stays", "http://proxy:3128/path@x and https://ann@host/",
         "http://proxy:3128/path@x and https://ann@host/"},
        {"install token after the word token", "install token: " + hexMixed + " (current)",
         "install token: <redacted> (current)"},
        {"the token file's current and previous",
         "install-token {\"current\":\"" + hex64 + "\",\"previous\":\"" + hex64 + "\"}",
         "install-token {\"current\":\"<redacted>\",\"previous\":\"<redacted>\"}"},
        {"64 hex digits elsewhere stay", "sha256 " + hex64, "sha256 " + hex64},
        {"hex before the word token stays", hex64 + " token", hex64 + " token"},
        {"ordinary words stay", "Token verification failed; password required; secret sauce",
         "Token verification failed; password required; secret sauce"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Diagnostics::redactSecrets(c.text), c.expected) << c.name;
        EXPECT_EQ(Diagnostics::redact(c.text, "", "", "", {}), c.expected) << c.name;
    }
}

TEST(DiagnosticsBuild, SecretsInTheDoctorTextNeverReachTheCopy) {
    const std::string text = Diagnostics::build(
        "proxy http://ann:hunter2@proxy:3128\nFIGMA figd_0123456789abcdef\n", std::nullopt, "0.1.0", facts());
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("0123456789abcdef"), std::string::npos) << text;
    EXPECT_NE(text.find("http://<user>:<redacted>@proxy:3128"), std::string::npos) << text;
}

} // namespace
} // namespace tessaron
