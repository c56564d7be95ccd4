#include "EmbeddedTypeface.h"

// Stands in until the generated typeface data is committed.
ysmer::EmbeddedData ysmer::embeddedTypeface() noexcept
{
    return { nullptr, 0 };
}
