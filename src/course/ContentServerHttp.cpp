// The default request path of ContentServer, kept apart so that code giving its
// own fetch function does not need the HTTP client at all.
#include "course/ContentServer.h"

#include <memory>

ContentServer::ContentServer(Logger &log, const ProxyData &proxy, const DeploymentSettings &deployment,
                             MessageSink showMessage)
    : ContentServer(log, proxy, deployment, std::move(showMessage), [&deployment] {
          HttpOptions options;
          options.connectTimeoutS = deployment.HttpConnectTimeoutS;
          options.timeoutS = deployment.HttpTimeoutS;
          options.caFile = deployment.CaFile;
          // Only text files go through this client: stop a larger body as it arrives.
          options.maxBodyBytes = MaxTextFileBytes;
          // One client for the server's lifetime: later requests reuse its connections.
          auto client = std::make_shared<HttpClient>(options);
          return Fetch([client](const QString &url, const ProxyData &proxy, const QString &user,
                                const QString &password) { return client->get(url, proxy, user, password); });
      }())
{
}
