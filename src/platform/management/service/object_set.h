/*
 * Hands out a vector of objects one by one in its order, while the count stays the full total
 * however many have been read.
 */
#pragma once

// A query result held in full.

#include "platform/management/service/provider.h"

#include <vector>

namespace zarvik::wmi {

class VectorObjectSet : public WbemObjectSetImpl {
public:
    explicit VectorObjectSet(std::vector<SWbemObject> objects) : objects_(std::move(objects)) {}

    int count() override { return int(objects_.size()); }
    std::optional<SWbemObject> next() override {
        // The position stops at the end, so further calls keep answering nullopt.
        if (position_ == objects_.size())
            return std::nullopt;
        return objects_[position_++];
    }

private:
    std::vector<SWbemObject> objects_;
    std::size_t position_ = 0;
};

}  // namespace zarvik::wmi
