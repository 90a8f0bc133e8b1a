#pragma once

#include <mutex>
#include <set>

namespace libkelm::hal::detail {

/// The ports that live device objects of one kind have claimed. One object per kind per process: each
/// device class holds it as its inline static member `registry_`, and that code lives in the shared
/// library every extension module links, so devices made through different modules see the same claims.
///
/// It detects accidental double use; it does not arbitrate ownership. Claims are not counted: the
/// first release frees the port, whoever claimed it.
struct PortRegistry {
    std::mutex mutex;
    std::set<int> ports;
};

/// Marks `port` claimed. Returns false when it already was; the caller then logs its kind's warning
/// under its own source key, after the registry lock has been released.
bool claimPort(PortRegistry& registry, int port);

/// Frees `port`; a port that is not claimed is left alone.
void releasePort(PortRegistry& registry, int port);

/// Throws std::out_of_range "Port number out of range" unless `port` lies in 0..highestPort. The port
/// is compared as an unsigned number, so negative ports fail too. Device constructors call it before
/// they claim anything.
void requirePortInRange(int port, unsigned highestPort);

}  // namespace libkelm::hal::detail
