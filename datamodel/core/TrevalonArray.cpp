// The schema's instances of this template are compiled from the generated
// datamodel/schema/SchemaContainers.cpp; this source is to go once the build no longer lists it.
