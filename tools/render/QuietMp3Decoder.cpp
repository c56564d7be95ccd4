// Owns the MP3 decoder's silence: libsndfile decodes MP3 through libmpg123, which prints its own
// remarks on a stream ("Warning: Xing stream size off by more than 1% ...") to stderr beside the
// tool's one-line messages. Every decoder handle libsndfile makes in this program is made here,
// by the library's own mpg123_new, and asked to keep quiet. Nothing is lost: the decoder's
// errors still come back as its error codes, which libsndfile reports and the tool's warnings and
// errors name ("(the decoder: ...)"). The executable's definition of the symbol is the one the
// dynamic linker gives libsndfile, as an executable's always are.
#include <dlfcn.h>
#include <mpg123.h>

extern "C" mpg123_handle* mpg123_new (const char* decoder, int* error)
{
    using Make = mpg123_handle* (*) (const char*, int*);
    static const auto make = reinterpret_cast<Make> (dlsym (RTLD_NEXT, "mpg123_new"));
    if (make == nullptr)
    {
        if (error != nullptr)
            *error = MPG123_ERR;
        return nullptr;
    }

    auto* handle = make (decoder, error);
    if (handle != nullptr)
        mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    return handle;
}
