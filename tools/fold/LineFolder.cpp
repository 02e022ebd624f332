/*
 * Passes new lines through and holds back those that repeat the block just shown. With no period
 * set, Add searches the recent lines for a block to match; with one set, it compares input against
 * that block until a line differs. EndRepetition then releases the count and any partly matched
 * lines.
 */
#include "LineFolder.h"

std::string LineFolder::CountLine(std::size_t times, std::size_t period) {
    std::string line = "  \u00d7" + std::to_string(times);
    if (period > 1)
        line += " (the " + std::to_string(period) + " lines above)";
    return line;
}

std::string LineFolder::Pending() const {
    return m_Period > 0 && m_Repeats > 0 ? CountLine(m_Repeats + 1, m_Period) : "";
}

void LineFolder::Shown(const std::string& line, std::vector<std::string>& out) {
    out.push_back(line);
    m_Recent.push_back(line);
    if (m_Recent.size() > m_MaxPeriod)
        m_Recent.pop_front();
}

std::vector<std::string> LineFolder::EndRepetition() {
    std::vector<std::string> out;
    if (m_Period == 0)
        return out;
    // The first showing counts too: A, A, A makes two repeats and gives ×3.
    if (m_Repeats > 0)
        out.push_back(CountLine(m_Repeats + 1, m_Period));
    // The start of a repetition that did not come whole was held back: it was real output.
    const std::vector<std::string> held(m_Recent.end() - static_cast<std::ptrdiff_t>(m_Period),
                                        m_Recent.end() - static_cast<std::ptrdiff_t>(m_Period - m_Matched));
    // The held lines are copied before this, since Shown changes m_Recent.
    m_Period = m_Matched = m_Repeats = 0;
    for (const std::string& line : held)
        Shown(line, out);
    return out;
}

std::vector<std::string> LineFolder::Add(const std::string& line) {
    if (m_Period > 0) {
        // m_Recent stays fixed during a repetition: after A, B, with period 2 and m_Matched 1,
        // this expects B.
        if (line == m_Recent[m_Recent.size() - m_Period + m_Matched]) {
            if (++m_Matched == m_Period) {
                ++m_Repeats;
                m_Matched = 0;
            }
            return {};
        }
        std::vector<std::string> out = EndRepetition();
        // The period is now 0, so this line may itself begin another repetition.
        const std::vector<std::string> rest = Add(line);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    // The shortest block that this line would begin again.
    for (std::size_t period = 1; period <= m_Recent.size(); ++period) {
        if (m_Recent[m_Recent.size() - period] == line) {
            m_Period = period;
            m_Matched = 0;
            return Add(line);
        }
    }
    std::vector<std::string> out;
    Shown(line, out);
    return out;
}

std::vector<std::string> LineFolder::Finish() {
    return EndRepetition();
}
