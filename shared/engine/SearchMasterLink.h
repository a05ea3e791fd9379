#pragma once
// ISearchMasterLink: what the engine knows of the process's search master. The
// distributed search implements it and hands it to EngineStartup, so the engine
// never depends on the layer above it.
class CQue;

class ISearchMasterLink {
public:
    // The queue the master serves its requests from.
    virtual CQue* RequestQueue() = 0;

protected:
    ~ISearchMasterLink() = default;
};
