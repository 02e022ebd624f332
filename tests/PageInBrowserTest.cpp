// The page as a visitor uses it (./scripts/web.sh builds it and runs these): its
// editor, Run, Reset, its link and its address, in Chromium and Firefox, tried
// by tests/web/try-page.mjs with the keyboard, the buttons and Back and Forward.
#include "support/Browsers.h"
#include "support/ProbedProgram.h"
#include "support/ProgramOutput.h"
#include "support/ShaderTexts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <sstream>

namespace {

// What the page saw in one scenario (tests/web/try-page.mjs's seen.txt).
using Seen = std::map<std::string, std::string>;

// Writes the shader texts to a temporary folder, has node run the driver for one scenario in one
// browser, and turns the seen.txt it leaves there into a map. Each call is a full run of its own,
// so a test calls it once and checks many keys.
Seen Try(Browser browser, const std::string& scenario, const std::string& pageFolder = WebDir() + "/test") {
    const TempDir folder;
    // The keys become file names for the driver. The misspelt u_Colr and positon are what make
    // those two shaders fail, and the marks test looks for u_Colr in the page's message.
    const std::map<std::string, std::string> texts = {
        {"shipped", ShippedShader()},
        {"fragment-error", ShippedWith(kShippedColourLine, "color = u_Colr;")},
        {"vertex-error", ShippedWith(kShippedPositionLine, "gl_Position = vec4(positon, 0.0, 1.0);")},
        {"no-fragment", std::string(kGoodVertex)},
        {"green", ShippedWith(kShippedColourLine, "color = vec4(0.0, 1.0, 0.0, 1.0);")},
        {"red", ShippedWith(kShippedColourLine, "color = vec4(1.0, 0.0, 0.0, 1.0);")},
        {"unlinked", std::string(kVertexWithVec3Out) + kFragmentWithVec4In},
    };
    for (const auto& [name, text] : texts)
        folder.Write("texts/" + name + ".shader", text);
    RunOptions options;
    options.executable = kNode.path;
    const std::string driver = QUILVANE_SOURCE_DIR "/tests/web/try-page.mjs";
    // The driver gets these by position, so their order must match what it reads. The last one is
    // the folder where seen.txt is looked for below.
    options.arguments = {driver,
                         pageFolder,
                         ToolOf(browser).path,
                         WebDir() + "/node",
                         scenario,
                         folder.Path() + "/texts",
                         folder.Path()};
    // For the whole scenario: "broken" tries its six pages within this one limit.
    options.timeout = std::chrono::seconds(240);
    const RunResult run = RunProgram(options);
    // Not an ASSERT, which needs a function returning void. Going on also lets the driver's own
    // error be reported below.
    EXPECT_EQ(run.exitStatus, 0) << run;
    Seen seen;
    for (const std::string& line : SplitLines(ReadFile(folder.Path() + "/seen.txt"))) {
        // The key ends at the first space, and the value may hold more of them. A key with an
        // empty value still needs its space: without one, npos + 1 wraps to 0 and the whole line
        // becomes the value.
        const size_t space = line.find(' ');
        std::string value = line.substr(space + 1), unescaped;
        // Undoes the escapes that keep a value on one line: a backslash and n give a line break, a
        // backslash and another character give that character. So two backslashes and n give one
        // backslash and n. The ++i in the condition has moved past the backslash before value[i]
        // is read.
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                unescaped += value[++i] == 'n' ? '\n' : value[i];
            else
                unescaped += value[i];
        }
        seen[line.substr(0, space)] = unescaped;
    }
    // Here [] reads a key the driver did not write as "", which passes. The tests use at()
    // instead, which throws for a missing key and so fails the test.
    EXPECT_EQ(seen["driver-error"], "") << "the scenario could not go on";
    EXPECT_EQ(seen["page-errors"], "") << "the page threw";
    EXPECT_EQ(seen["failed-requests"], "") << "a request of the page failed";
    return seen;
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class PageInBrowser : public ::testing::TestWithParam<Browser> {};

TEST_P(PageInBrowser, MarksTheLinesTheProgramNamesInTheEditor) {
    REQUIRE_WEB_BUILD(GetParam());
    const Seen seen = Try(GetParam(), "marks");
    // Looked up in the shipped shader, so that the test still holds when lines are added above
    // this one.
    const std::string fragmentLine = std::to_string(ShippedLineOf(kShippedColourLine));
    EXPECT_EQ(seen.at("fragment-lines"), fragmentLine);
    EXPECT_EQ(seen.at("fragment-severities"), "error");
    EXPECT_EQ(seen.at("gutter-marks"), "1") << "one mark in the gutter, on line " << fragmentLine;
    EXPECT_TRUE(Holds(seen.at("underlined"), "u_Colr")) << seen.at("underlined");
    EXPECT_TRUE(Holds(seen.at("hover"), "u_Colr")) << "the message on hover: " << seen.at("hover");
    EXPECT_EQ(seen.at("vertex-lines"), std::to_string(ShippedLineOf(kShippedPositionLine)));
    // A file without a stage's directive: the program's own line, at the file's first line.
    EXPECT_EQ(seen.at("no-fragment-lines"), "1");
    EXPECT_EQ(seen.at("no-fragment-message"), kNoFragmentDirective);
    EXPECT_TRUE(Holds(seen.at("shown"), ShaderFileProblem(Scene::kShaderPath, "/", kNoFragmentDirective)))
        << seen.at("shown");
}

TEST_P(PageInBrowser, RunsTheEditorsTextKeepingTheEditorAndTheAddress) {
    REQUIRE_WEB_BUILD(GetParam());
    const Seen seen = Try(GetParam(), "run");
    EXPECT_EQ(seen.at("mark"), "kept") << "the page was loaded again";
    EXPECT_EQ(seen.at("address"), "/") << "the text went into the address";
    EXPECT_EQ(seen.at("cursor-after"), seen.at("cursor-before"));
    EXPECT_EQ(seen.at("edited"), "true");
    EXPECT_EQ(seen.at("undone-to-shipped"), "true") << "Ctrl+Z after Run did not undo the edit";
}

TEST_P(PageInBrowser, RunsTheTextOfAPastedLinkAndOfBackAndForward) {
    REQUIRE_WEB_BUILD(GetParam());
    const Seen seen = Try(GetParam(), "address");
    // These texts set each channel to 0.0 or 1.0, which gives 0 or 255 without rounding, so the
    // colours can be compared as text.
    const std::string green = "0,255,0", red = "255,0,0";
    EXPECT_EQ(seen.at("first-centre"), green);
    EXPECT_EQ(seen.at("first-editor"), "true");
    EXPECT_EQ(seen.at("pasted-centre"), red);
    EXPECT_EQ(seen.at("pasted-editor"), "true");
    EXPECT_EQ(seen.at("back-centre"), green);
    EXPECT_EQ(seen.at("back-editor"), "true");
    EXPECT_EQ(seen.at("forward-centre"), red);
    EXPECT_EQ(seen.at("forward-editor"), "true");
}

TEST_P(PageInBrowser, KeepsItsLinkCurrentAndSaysWhenATextIsTooLongForOne) {
    REQUIRE_WEB_BUILD(GetParam());
    const Seen seen = Try(GetParam(), "link");
    EXPECT_EQ(seen.at("link-carries-text"), "true");
    // Seen holds text, so the absence of a link is the word null.
    EXPECT_EQ(seen.at("long-link"), "null") << "a link no browser takes";
    EXPECT_TRUE(Holds(seen.at("long-note"), "too long for a link")) << seen.at("long-note");
}

TEST_P(PageInBrowser, ResetRunsTheShippedFileAndCanBeUndone) {
    REQUIRE_WEB_BUILD(GetParam());
    const Seen seen = Try(GetParam(), "reset");
    std::istringstream centre(seen.at("reset-centre"));
    int r = 0, g = 0, b = 0;
    char comma = 0;
    // For "10,77,204" this gives g = 77 and b = 204, with comma taking the separators. Text that
    // does not parse leaves g and b at 0, which fails the checks below.
    centre >> r >> comma >> g >> comma >> b;
    // The green text would give 255 here and 0 for blue, far outside the tolerance of 1.
    EXPECT_NEAR(g, 77, 1) << "the scene's green after Reset, not the edited colour: "
                          << seen.at("reset-centre");
    EXPECT_NEAR(b, 204, 1) << seen.at("reset-centre");
    EXPECT_EQ(seen.at("reset-editor"), "true");
    EXPECT_EQ(seen.at("undone-to-green"), "true");
}

TEST_P(PageInBrowser, FoldsAndBoundsWhatAProgramReportsEveryFrame) {
    REQUIRE_WEB_BUILD(GetParam());
    const Seen seen = Try(GetParam(), "fold");
    // Every line still reaches the program's standard output.
    EXPECT_GT(std::stoi(seen.at("written")), 300) << "lines the program wrote";
    // Means something only together with the check above: a program that wrote few lines would fit
    // in the pane without folding.
    EXPECT_LT(std::stoi(seen.at("pane-lines")), 40) << "lines in the pane:\n" << seen.at("pane");
    // The wording for a repeated block, as in "(the 2 lines above)". A single repeated line gets a
    // count without it.
    EXPECT_TRUE(Holds(seen.at("pane-count"), "lines above)")) << seen.at("pane-count");
}

TEST_P(PageInBrowser, SaysALoneSurrogateCannotBeRunInsteadOfThrowing) {
    REQUIRE_WEB_BUILD(GetParam());
    const Seen seen = Try(GetParam(), "surrogate");
    // A lone surrogate has no valid UTF-8 form, so the text can go neither to the program nor into
    // a link. The page has to say so in both places.
    EXPECT_EQ(seen.at("runs-started"), "0");
    EXPECT_TRUE(Holds(seen.at("shown"), "Line 5 holds a lone UTF-16 surrogate")) << seen.at("shown");
    EXPECT_EQ(seen.at("lines"), "5");
    EXPECT_EQ(seen.at("link"), "null");
    EXPECT_TRUE(Holds(seen.at("note"), "lone surrogate")) << seen.at("note");
}

TEST_P(PageInBrowser, LetsTabPassThroughTheProgramAndOutOfTheEditor) {
    REQUIRE_WEB_BUILD(GetParam());
    const Seen seen = Try(GetParam(), "keyboard");
    const std::string path = seen.at("tab-path");
    // The comma is part of the check: the path must go on after the program's frame, not end
    // there.
    EXPECT_TRUE(Holds(path, "program,"))
        << "Tab never reached the program's frame, or stayed there: " << path;
    EXPECT_TRUE(Holds(path, "cm-content")) << "Tab never reached the editor: " << path;
    EXPECT_NE(seen.at("frame-ring"), "none") << "no focus ring on the program's frame";
    // The exact style and colour, so a change to the page's focus ring has to be made here too.
    EXPECT_EQ(seen.at("editor-ring"), "solid rgb(156, 220, 254)") << "the editor's focus ring";
    // Tab indents here and the focus stays in the editor, which is why the next check needs Escape
    // as a way out.
    EXPECT_EQ(seen.at("tab-in-editor"), "cm-content indented");
    EXPECT_EQ(seen.at("escape-tab"), "run") << "Escape, then Tab, did not leave the editor for Run";
    EXPECT_TRUE(Holds(seen.at("hint"), "then Tab moves on")) << seen.at("hint");
    EXPECT_EQ(seen.at("editor-name"), Scene::kShaderPath);
    EXPECT_NE(seen.at("name-element"), "label") << "a <label> of no form control";
    // Screen readers announce changes in an element of this role without the focus moving to it.
    EXPECT_EQ(seen.at("announce-role"), "status");
    EXPECT_TRUE(Holds(seen.at("announced"), "Run 1: the program wrote 1 line")) << seen.at("announced");
}

TEST_P(PageInBrowser, KeepsWhatTheVisitorTypedThroughAReloadUntilReset) {
    REQUIRE_WEB_BUILD(GetParam());
    const Seen seen = Try(GetParam(), "kept");
    EXPECT_EQ(seen.at("reloaded-editor"), "true") << "the reload lost the edit";
    // A page that ran the shipped text first and the kept one after it would count 2.
    EXPECT_EQ(seen.at("reloaded-runs"), "1");
    EXPECT_TRUE(Holds(seen.at("reloaded-note"), "Reset goes back to the shipped file"))
        << seen.at("reloaded-note");
    EXPECT_EQ(seen.at("reset-editor"), "true") << "after Reset, a reload brought the edit back";
    EXPECT_EQ(seen.at("reset-note"), "");
    // A link's text comes before the kept one, and the kept one before the shipped file. The text
    // a link replaces stays within reach of undo, as checked below.
    EXPECT_EQ(seen.at("link-editor"), "true") << "a link's text did not replace the kept one";
    EXPECT_EQ(seen.at("link-centre"), "0,255,0");
    EXPECT_TRUE(Holds(seen.at("link-note"), "Ctrl+Z")) << seen.at("link-note");
    EXPECT_EQ(seen.at("undone-to-typed"), "true")
        << "Ctrl+Z did not bring back what was typed before the link";
    EXPECT_EQ(seen.at("link-reloaded"), "true") << "a reload at the link lost what was typed there";
}

TEST_P(PageInBrowser, RunsNothingAfterALostContextUntilTheVisitorPressesRun) {
    REQUIRE_WEB_BUILD(GetParam());
    const Seen seen = Try(GetParam(), "lost");
    EXPECT_TRUE(Holds(seen.at("lost-shown"), "a shader that never ends")) << seen.at("lost-shown");
    // The text is held back but stays in the editor, so the visitor can mend it before pressing
    // Run.
    EXPECT_EQ(seen.at("held-runs"), "0") << "the reload ran the text that lost the context again";
    EXPECT_EQ(seen.at("held-frame"), "false");
    EXPECT_EQ(seen.at("held-editor"), "true") << "the reload lost the text";
    EXPECT_TRUE(Holds(seen.at("held-shown"), "Not run: the last time this text ran"))
        << seen.at("held-shown");
    std::istringstream centre(seen.at("run-centre"));
    int r = 0, g = 0, b = 0;
    char comma = 0;
    centre >> r >> comma >> g >> comma >> b;
    // The same green as after Reset, so pressing Run lifts the hold and the scene is drawn.
    EXPECT_NEAR(g, 77, 1) << "Run after the held reload: " << seen.at("run-centre");
}

// A file of the page that is missing, or cut short (as a rebuild or a failed
// copy leaves it), and what the page must say of it.
struct BrokenFile {
    const char* name;
    // True cuts the file to half its size, false removes it.
    bool truncated;
    // Only a part of the message: the case cut short stops at the bracket and leaves the reason
    // open.
    const char* says;
};

TEST_P(PageInBrowser, NamesTheFileThatDidNotLoadAndWhy) {
    REQUIRE_WEB_BUILD(GetParam());
    const BrokenFile cases[] = {
        {"program.js", false, "program.js could not be loaded (404 Not Found)"},
        {"program.wasm", false, "program.wasm could not be loaded (404 Not Found)"},
        {"program.wasm", true, "program.wasm could not be loaded ("},
        {"program.data", false, "program.data could not be loaded (404 Not Found)"},
        {"editor.js", false, "editor.js could not be loaded (404 Not Found)"},
        {"program.html", false, "program.html could not be loaded (404 Not Found)"},
    };
    // One page a case, all tried in one browser.
    const TempDir folder;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The index ties a case to its page and its result: case 2 is the folder "2" and the key
        // "shown-2". The file's name would not do, as program.wasm comes twice.
        const std::string page = folder.Path() + "/" + std::to_string(i);
        std::filesystem::create_directory(page);
        // Without options this copies the files directly in the folder, but not its subfolders.
        std::filesystem::copy(WebDir() + "/test", page);
        const std::string file = page + "/" + cases[i].name;
        if (cases[i].truncated)
            std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
        else
            std::filesystem::remove(file);
    }
    // Gives the folder that holds the numbered copies, not a single page.
    const Seen seen = Try(GetParam(), "broken", folder.Path());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].name) + (cases[i].truncated ? ", cut short" : ", missing"));
        // A page the driver said nothing about reads as "" and fails its own case. With at() alone
        // it would throw and leave the later cases unchecked.
        const std::string shown =
            seen.count("shown-" + std::to_string(i)) ? seen.at("shown-" + std::to_string(i)) : "";
        EXPECT_TRUE(Holds(shown, cases[i].says)) << shown;
        // A page that names the fault but still says it is loading would leave the visitor
        // waiting.
        EXPECT_FALSE(Holds(shown, "Loading the program")) << shown;
        EXPECT_FALSE(Holds(shown, "Aborted(")) << "emscripten's own words: " << shown;
    }
}

// Runs every test above once for each browser. NameOf's text ends the test's name, so it must
// differ between browsers and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(In, PageInBrowser, ::testing::ValuesIn(kBrowsers),
                         [](const auto& testInfo) { return NameOf(testInfo.param); });

} // namespace
