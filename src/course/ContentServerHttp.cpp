// The default request path of ContentServer, kept apart so that code giving its
// own fetch function does not need the HTTP client at all.
#include "course/ContentServer.h"

#include <memory>

HttpOptions ContentServer::httpOptions(const DeploymentSettings &deployment)
{
    HttpOptions options;
    options.connectTimeoutS = deployment.HttpConnectTimeoutS;
    options.timeoutS = deployment.HttpTimeoutS;
    options.caFile = deployment.CaFile;
    return options;
}

ContentServer::ContentServer(Logger &log, const ProxyData &proxy, const DeploymentSettings &deployment,
                             MessageSink showMessage, std::shared_ptr<HttpClient> client)
    : ContentServer(log, proxy, deployment, std::move(showMessage),
                    Fetch([client](const QString &url, const ProxyData &proxy, const QString &user,
                                   const QString &password) {
                        // Only text files come this way: stop a larger body as it arrives.
                        return client->get(url, proxy, user, password, MaxTextFileBytes);
                    }))
{
}

ContentServer::ContentServer(Logger &log, const ProxyData &proxy, const DeploymentSettings &deployment,
                             MessageSink showMessage)
    // One client for the server's lifetime: later requests reuse its connections.
    : ContentServer(log, proxy, deployment, std::move(showMessage), std::make_shared<HttpClient>(httpOptions(deployment)))
{
}
