// The two middleware hooks of the Guarded module, supplied as beans the way
// the generated README shows.
package com.example.conformance;

import com.example.generated.middleware.IAuditMiddleware;
import com.example.generated.middleware.IAuthMiddleware;
import jakarta.servlet.http.HttpServletRequest;
import java.util.Map;
import java.util.Optional;
import org.springframework.http.HttpStatus;
import org.springframework.http.ResponseEntity;
import org.springframework.stereotype.Component;

public final class Hooks {
    private Hooks() {}

    @Component
    public static class Auth implements IAuthMiddleware {
        @Override
        public Optional<ResponseEntity<?>> handle(HttpServletRequest request) {
            if ("letmein".equals(request.getHeader("X-Key"))) return Optional.empty();
            return Optional.of(ResponseEntity.status(HttpStatus.UNAUTHORIZED).body(Map.of("error", "unauthorized")));
        }
    }

    @Component
    public static class Audit implements IAuditMiddleware {
        @Override
        public Optional<ResponseEntity<?>> handle(HttpServletRequest request) {
            if (!"deny".equals(request.getHeader("X-Audit"))) return Optional.empty();
            return Optional.of(ResponseEntity.status(HttpStatus.FORBIDDEN).body(Map.of("error", "audit refused")));
        }
    }
}
