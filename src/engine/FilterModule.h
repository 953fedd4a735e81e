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

    // A filter whose sound depends on earlier buffers may let the engine keep that state between buffers and
    // put it back, to render a stretch of sound again after a control moved: it answers the state's size in
    // bytes (0 for none), and saveState/loadState copy it (decoding thread, between buffers, never
    // concurrently with process). One that cannot answers kCannotRestore, and the engine then never renders
    // a stretch again while it is in the chain.
    static constexpr std::size_t kCannotRestore = static_cast<std::size_t>(-1);
    virtual std::size_t stateSize(const FilterInstance& instance) const {
        (void)instance;
        return kCannotRestore;
    }
    virtual void saveState(const FilterInstance& instance, void* to) const noexcept {
        (void)instance;
        (void)to;
    }
    virtual void loadState(FilterInstance& instance, const void* from) noexcept {
        (void)instance;
        (void)from;
    }
};
