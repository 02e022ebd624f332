#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// Folds repetition in a stream of lines: a line, or a block of up to `maxPeriod`
// lines, that comes again right after itself is shown once, followed by one count
// line when the repetition ends. A program that reports every frame (a GL error
// in the frame loop, say) then fills a terminal with a few lines, not thousands.
//
//   A, B, A, B, A, B, C  ->  A, B, "  ×3 (the 2 lines above)", C
class LineFolder {
public:
    explicit LineFolder(std::size_t maxPeriod = 8) : m_MaxPeriod(maxPeriod) {}

    // What to show now that `line` came: nothing while a repetition goes on.
    std::vector<std::string> Add(const std::string& line);
    // The input ended: the count of a repetition still going on, and the lines of a
    // block that began to repeat but did not come whole.
    std::vector<std::string> Finish();
    // The count line a repetition going on would end with now ("" when none has
    // come whole yet), for a terminal that shows it live.
    std::string Pending() const;

    // "  ×N" for one line, "  ×N (the P lines above)" for a block of P.
    static std::string CountLine(std::size_t times, std::size_t period);

private:
    std::vector<std::string> EndRepetition();
    void Shown(const std::string& line, std::vector<std::string>& out);

    std::size_t m_MaxPeriod;
    // The last lines shown, at most m_MaxPeriod: where a repeated block is looked for.
    std::deque<std::string> m_Recent;
    // The block that repeats is the last m_Period lines of m_Recent (0: none).
    std::size_t m_Period = 0;
    // How far into the block's next repetition the input is.
    std::size_t m_Matched = 0;
    // Whole repetitions seen after the block itself.
    std::size_t m_Repeats = 0;
};
