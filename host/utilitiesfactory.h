// UtilitiesLib: factories found at run time.  A library that implements an
// interface registers a factory for it under a key when it is loaded; a
// caller that knows only the interface, the key and the library's file name
// asks the registry for the factory and lets it make the implementation, so
// that it never links the library.  A proxy keeps the implementation once
// made and hands out its interface.
#pragma once

#include <stdexcept>
#include <string>

#include "host/tstring.h"

namespace Util {

// The arguments a factory makes an object from.
class ArgumentPacket {
 public:
  virtual ~ArgumentPacket() = default;
  // The number of arguments the packet carries.
  virtual int GetCount() const = 0;
};

// A packet without arguments, for objects made from none; R is the type the
// factory's caller gets.
template <class R>
class ArgumentPacket0P : public ArgumentPacket {
 public:
  int GetCount() const override { return 0; }
};

// Makes the objects of one interface.  Its library keeps it alive for as
// long as the library is loaded.
class BasicDeferredFactory {
 public:
  virtual ~BasicDeferredFactory() = default;
  // A new object made from `args`: a pointer to the interface that the
  // factory's key names, held as void*.  The caller gives it back through
  // Destroy.  Null when it cannot be made.
  virtual void* Create(const ArgumentPacket& args) = 0;
  // Releases an object that Create made (the same pointer); nothing for
  // null.
  virtual void Destroy(void* object) = 0;
};

class FactoryRegistrar {
 public:
  // Registers `factory` (not owned) under `key`.  False (logged) for an
  // empty key, a null factory or a key registered already.
  static bool RegisterFactory(const TString& key, BasicDeferredFactory* factory);
  // Takes the registration of `key` back when it is `factory`'s.
  static void UnregisterFactory(const TString& key, const BasicDeferredFactory* factory);
  // The factory registered under `key`.  When there is none, the library
  // `library` (a file name) is loaded from the host's program folder, whose
  // loading registers its factories, and the key is looked up again; a
  // library that registered it stays loaded.  Null (logged) when there is
  // still none.  Safe from any thread.
  static BasicDeferredFactory* GetFactory(const TString& key, const TString& library);
};

// Holds the implementation of `Interface` that the factory registered under
// a key makes, made on the first Get and kept, with the argument packet it
// is made from.  Both are owned: the implementation is given back to its
// factory and the packet deleted with the proxy.
template <class Interface, class Factory = BasicDeferredFactory>
class BasicProxyWithDeferredFactory {
 public:
  // `interfaceName` names the interface in the texts of the exceptions;
  // `packet` (may be null) is owned from here on.
  BasicProxyWithDeferredFactory(const char* interfaceName, const TString& key, const TString& library,
                                ArgumentPacket* packet)
      : m_interfaceName(interfaceName), m_key(key), m_library(library), m_packet(packet) {}
  ~BasicProxyWithDeferredFactory() {
    if (m_implementation != nullptr) m_factory->Destroy(m_implementation);
    delete m_packet;
  }
  BasicProxyWithDeferredFactory(const BasicProxyWithDeferredFactory&) = delete;
  BasicProxyWithDeferredFactory& operator=(const BasicProxyWithDeferredFactory&) = delete;

  // The implementation, made on the first call from the packet by the
  // registry's factory for the key; later calls answer the same object.
  // Throws std::runtime_error "<interface> -- Invalid Initialization
  // Argument Packet" without a packet, "<interface> -- Internal Factory
  // Error" when the registry has no factory for the key, and "<interface>
  // -- Invalid output from client Factory method" when the factory makes
  // nothing; a later call tries again.
  Interface* Get() {
    if (m_implementation != nullptr) return m_implementation;
    if (m_packet == nullptr) Fail("Invalid Initialization Argument Packet");
    Factory* factory = static_cast<Factory*>(FactoryRegistrar::GetFactory(m_key, m_library));
    if (factory == nullptr) Fail("Internal Factory Error");
    void* made = factory->Create(*m_packet);
    if (made == nullptr) Fail("Invalid output from client Factory method");
    m_factory = factory;
    m_implementation = static_cast<Interface*>(made);
    return m_implementation;
  }

 private:
  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error(std::string(m_interfaceName) + " -- " + what);
  }

  const char* m_interfaceName;
  TString m_key;
  TString m_library;
  ArgumentPacket* m_packet;
  Factory* m_factory = nullptr;
  Interface* m_implementation = nullptr;
};

}  // namespace Util
