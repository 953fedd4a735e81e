#pragma once

#include "engine/ModuleInfo.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// One instance of an output filter, made by the engine as it builds its output chain.
struct FilterInstance {
    std::int32_t deck = 0; // written by the module when it creates the instance
};

// An output filter module: works in place on 16-bit interleaved stereo frames (left first) before they
// reach the output. The engine owns its modules through shared_ptr and calls:
//  - describe / createInstance / destroyInstance / command on its decoding thread, between buffers;
//  - process on its decoding thread, once per buffer, never concurrently with command.
class FilterModule {
public:
    virtual ~FilterModule() = default;

    // The name the engine removes the filter by (control message 25).
    virtual const char* name() const = 0;
    // Fills info when bit 0 of flags is set; answers 0.
    virtual int describe(ModuleInfo& info, unsigned flags) = 0;
    virtual int createInstance(std::unique_ptr<FilterInstance>& out) = 0;
    virtual int destroyInstance(std::unique_ptr<FilterInstance> instance) = 0;
    // Processes frameCount frames in place. Real-time: no locks, no allocation, no system calls.
    virtual void process(FilterInstance& instance, std::int16_t* frames, std::size_t frameCount) noexcept = 0;
    // A command block (control message 19): answers 0 for a known code, -1 otherwise.
    virtual int command(int code, const void* pointer) = 0;
};
