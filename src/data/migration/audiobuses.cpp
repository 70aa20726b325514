/*
 * Turns an audio bus into JSON text plus the ids it links to, through whichever serialiser is set.
 * brnAudioBusSerializer looks at the pointer on each call, so a change takes effect at the next
 * call, and a null pointer selects the built-in kStored.
 */
#include "data/migration/audiobuses.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "data/migration/migrationutil.h"

namespace {

// The settings as compact JSON (as stored when they are no JSON) and the
// linked objects in stored order: the bus keeps its meaning.
class TStoredBusSerializer : public TAudioBusSerializer {
public:
    bool Serialize(const TBrnObjRef& bus, bool, std::string& text, std::vector<TId>& ids) const override {
        text = bus.GetStr(brnField("AudioBusSettings")).mb_str();
        rapidjson::Document document;
        // Parse works on its own copy of the characters, so text can be overwritten further down.
        document.Parse(text.c_str(), text.size());
        if (!document.HasParseError()) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            document.Accept(writer);
            text.assign(buffer.GetString(), buffer.GetSize());
        }
        // The caller may pass a used list; ids from an earlier bus must not remain.
        ids.clear();
        brnForEachLink(bus, brnField("AudioBusLinkedObjects"), eOrderStored,
                       [&](TBrnObjRef object) { ids.push_back(object.GetId()); });
        return true;
    }
};

const TStoredBusSerializer kStored;
const TAudioBusSerializer* g_serializer = nullptr;

}  // namespace

void brnSetAudioBusSerializer(const TAudioBusSerializer* serializer) { g_serializer = serializer; }

const TAudioBusSerializer& brnAudioBusSerializer() { return g_serializer ? *g_serializer : kStored; }
