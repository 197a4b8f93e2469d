package com.example.generated.runtime;

import java.io.IOException;
import java.io.Writer;
import java.util.Locale;
import org.apache.catalina.Lifecycle;
import org.apache.catalina.Valve;
import org.apache.catalina.connector.Request;
import org.apache.catalina.connector.Response;
import org.apache.catalina.core.StandardHost;
import org.apache.catalina.valves.ErrorReportValve;
import org.apache.tomcat.util.buf.EncodedSolidusHandling;
import org.springframework.boot.web.embedded.tomcat.TomcatServletWebServerFactory;
import org.springframework.boot.web.server.WebServerFactoryCustomizer;
import org.springframework.context.annotation.Bean;
import org.springframework.context.annotation.Configuration;
import org.springframework.http.HttpStatus;

/**
 * Tomcat's part of the contract's rules. It refuses an encoded "/" or "\"
 * (%2F, %5C) in a path by default; here both pass through undecoded, so the
 * router splits the path on real slashes only and a path parameter is
 * percent-decoded exactly once (a%2Fb arrives as a/b). And the requests
 * Tomcat itself refuses before the application sees them (a control
 * character in the path, ...) are answered in the same JSON error shape.
 */
@Configuration(proxyBeanMethods = false)
public class WebSetup {
    @Bean
    public WebServerFactoryCustomizer<TomcatServletWebServerFactory> zarnTomcat() {
        return factory -> {
            factory.addConnectorCustomizers(connector -> {
                connector.setEncodedSolidusHandling(EncodedSolidusHandling.PASS_THROUGH.getValue());
                connector.setEncodedReverseSolidusHandling(EncodedSolidusHandling.PASS_THROUGH.getValue());
            });
            factory.addContextCustomizers(context -> {
                if (!(context.getParent() instanceof StandardHost host)) return;
                host.addLifecycleListener(event -> {
                    if (!Lifecycle.AFTER_START_EVENT.equals(event.getType())) return;
                    for (Valve valve : host.getPipeline().getValves())
                        if (valve.getClass() == ErrorReportValve.class) host.getPipeline().removeValve(valve);
                    host.getPipeline().addValve(new JsonErrors());
                });
            });
        };
    }

    /** Tomcat's own error answers as {"error": "<reason>"}. */
    static final class JsonErrors extends ErrorReportValve {
        @Override
        protected void report(Request request, Response response, Throwable throwable) {
            int status = response.getStatus();
            if (status < 400 || response.getContentWritten() > 0 || !response.setErrorReported()) return;
            HttpStatus known = HttpStatus.resolve(status);
            String error = status >= 500 ? "internal server error"
                    : known != null ? known.getReasonPhrase().toLowerCase(Locale.ROOT) : "request refused";
            try {
                response.setContentType("application/json");
                response.setCharacterEncoding("UTF-8");
                Writer writer = response.getReporter();
                if (writer != null) {
                    writer.write("{\"error\":\"" + error + "\"}");
                    response.finishResponse();
                }
            } catch (IOException | IllegalStateException e) {
                // The connection is gone or the answer already started.
            }
        }
    }
}
