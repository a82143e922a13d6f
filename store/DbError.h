#pragma once

#include "store/Failure.h"

namespace store
{

// A failure of the database layer, carrying the layer's own message.
class DbError : public Failure
{
public:
    using Failure::Failure;
};

} // namespace store
