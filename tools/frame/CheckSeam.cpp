// The check's link seam. The recorder's build compiles src/GlCallCheck.cpp
// with its ReportGlError renamed to QuilvaneChecked_ReportGlError, and links
// this ReportGlError in its place: GL_CHECKED's call text reaches the record,
// and the check then goes on as the program's own does.
#include "Recorder.h"

bool QuilvaneChecked_ReportGlError(const char* callText, const char* file, int line);

bool ReportGlError(const char* callText, const char* file, int line) {
    Recorder::Checked(callText, file, line);
    return QuilvaneChecked_ReportGlError(callText, file, line);
}
