package com.example;

import com.example.generated.models.AuditEntry;
import com.example.generated.models.Direction;
import com.example.generated.models.Extension;
import com.example.generated.models.ExtensionSchema;
import com.example.generated.models.WidgetsService;
import com.example.generated.models.Window;
import com.example.generated.models._2fa;
import com.example.generated.models._Private;
import com.example.generated.services.IWidgetsService;
import com.example.generated.services.I_1ClickApplicationsService;
import com.example.generated.services.I_20Service;
import java.util.concurrent.atomic.AtomicInteger;
import org.springframework.stereotype.Service;

// The services of the clash table's tree, as its user writes them: each
// answers what it was sent, so every wire name comes back the way the
// generated code reads and writes it.
public final class EchoServices {
    private EchoServices() {}

    @Service
    public static class Widgets implements IWidgetsService {
        public WidgetsService getItem(String id) { return new WidgetsService(Long.parseLong(id)); }

        public com.example.generated.models.IWidgetsService getItem2(String name) {
            return new com.example.generated.models.IWidgetsService((long) name.length());
        }

        // The body comes back when the query string read the same.
        public Window window(Window input, Window query) {
            if (!input.equals(query)) throw new IllegalStateException("query " + query + " != body " + input);
            return input;
        }

        public AuditEntry audit(AuditEntry input) { return input; }

        public ExtensionSchema extension(Extension input) { return new ExtensionSchema(input.name()); }
    }

    @Service
    public static class Apps implements I_1ClickApplicationsService {
        public _2fa list(String code) { return new _2fa(code); }
    }

    // colors answers each Direction in turn.
    @Service
    public static class Twenty implements I_20Service {
        private final AtomicInteger next = new AtomicInteger();

        public _Private private_(_Private input) { return input; }

        public Direction colors() {
            Direction[] all = Direction.values();
            return all[next.getAndIncrement() % all.length];
        }
    }
}
