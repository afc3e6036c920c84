/*
 * Walks the text one sequence at a time, the lead byte fixing its length and the second byte's
 * range; empty input passes.
 */
#include "core/StrictUtf8.h"

bool isStrictUtf8(const char* bytes, std::size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* const end = p + size;
    const auto continuation = [](unsigned char c)
    {
        return (c & 0xC0) == 0x80;
    };
    while (p < end)
    {
        const unsigned char c = *p;
        if (c < 0x80)
        {
            ++p;
            continue;
        }

        int extra = 0;
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            extra = 2;
            // E0 9F BF would be an overlong U+07FF, and ED A0 80 the surrogate U+D800.
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            extra = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return false;

        // The length test comes first so that p[1] is not read past the end: a final E2 82 leaves
        // 2 bytes with extra at 2, and fails.
        if (end - p <= extra || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= extra; ++i)
            if (!continuation(p[i]))
                return false;
        p += extra + 1;
    }
    return true;
}
