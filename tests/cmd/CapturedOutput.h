#pragma once
// A real FILE* whose bytes the test can read back: the console progress
// hooks write to a FILE*, as they do to standard output.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace salvora {

class CapturedOutput {
public:
    CapturedOutput() : file(open_memstream(&buffer, &size)) {}
    ~CapturedOutput()
    {
        fclose(file);
        free(buffer);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    FILE* File() { return file; }
    std::string Text()
    {
        fflush(file);
        return std::string(buffer, size);
    }

private:
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file;
};

}  // namespace salvora
