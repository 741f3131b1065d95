#pragma once

// The reference for the skin reader's cost: a plain SAX pass of Xerces-C over the same bytes, with
// a handler that does nothing and no namespaces, validation, schema or external DTD.

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <memory>
#include <string>

namespace Velto::Bench
{

class CRawXercesPass
{
public:
    CRawXercesPass()
    {
        namespace xml = XERCES_CPP_NAMESPACE;
        xml::XMLPlatformUtils::Initialize();
        m_reader.reset(xml::XMLReaderFactory::createXMLReader());
        m_reader->setFeature(xml::XMLUni::fgSAX2CoreNameSpaces, false);
        m_reader->setFeature(xml::XMLUni::fgSAX2CoreValidation, false);
        m_reader->setFeature(xml::XMLUni::fgXercesSchema, false);
        m_reader->setFeature(xml::XMLUni::fgXercesLoadExternalDTD, false);
        m_reader->setContentHandler(&m_handler);
        m_reader->setErrorHandler(&m_handler);
    }

    void Run(const std::string& text)
    {
        XERCES_CPP_NAMESPACE::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(),
                                                       "", false);
        m_reader->parse(source);
    }

private:
    XERCES_CPP_NAMESPACE::DefaultHandler m_handler;
    std::unique_ptr<XERCES_CPP_NAMESPACE::SAX2XMLReader> m_reader;
};

} // namespace Velto::Bench
