package com.example.generated.runtime;

import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Set;
import java.util.stream.Collectors;
import org.slf4j.Logger;
import org.slf4j.LoggerFactory;
import org.springframework.http.HttpHeaders;
import org.springframework.http.HttpMethod;
import org.springframework.http.HttpStatus;
import org.springframework.http.HttpStatusCode;
import org.springframework.http.MediaType;
import org.springframework.http.ResponseEntity;
import org.springframework.web.ErrorResponse;
import org.springframework.web.HttpMediaTypeNotSupportedException;
import org.springframework.web.HttpRequestMethodNotSupportedException;
import org.springframework.web.bind.annotation.ExceptionHandler;
import org.springframework.web.bind.annotation.RestControllerAdvice;
import org.springframework.web.multipart.MultipartException;
import org.springframework.web.server.ResponseStatusException;
import org.springframework.web.servlet.NoHandlerFoundException;
import org.springframework.web.servlet.resource.NoResourceFoundException;

/**
 * Every error the tree answers is JSON with an "error" text:
 * 400 {"error": "Validation failed", "details": [{"path", "message"}, ...]},
 * 404 "not found", 405 "method not allowed" (with Allow),
 * 415 "unsupported media type", a service's ResponseStatusException its
 * status and reason, and any other failure 500 "internal server error",
 * logged here and never sent.
 */
@RestControllerAdvice
public class ErrorAnswers {
    private static final Logger LOG = LoggerFactory.getLogger(ErrorAnswers.class);

    @ExceptionHandler(Exception.class)
    public ResponseEntity<Object> answer(Exception e) {
        if (e instanceof InvalidRequest invalid) {
            Map<String, Object> body = new LinkedHashMap<>();
            body.put("error", "Validation failed");
            body.put("details", invalid.details());
            return json(HttpStatus.BAD_REQUEST, body, null);
        }
        if (e instanceof Wire.Refused refused) return error(refused.status, refused.error);
        if (e instanceof HttpRequestMethodNotSupportedException m) {
            Set<HttpMethod> allowed = m.getSupportedHttpMethods();
            HttpHeaders headers = new HttpHeaders();
            if (allowed != null && !allowed.isEmpty()) {
                headers.set(HttpHeaders.ALLOW,
                        allowed.stream().map(HttpMethod::name).sorted().collect(Collectors.joining(", ")));
            }
            return json(HttpStatus.METHOD_NOT_ALLOWED, Map.of("error", "method not allowed"), headers);
        }
        if (e instanceof NoResourceFoundException || e instanceof NoHandlerFoundException)
            return error(HttpStatus.NOT_FOUND, "not found");
        // No action reads multipart: Spring's attempt at it (a boundary
        // missing, ...) is the client's wrong media type.
        if (e instanceof HttpMediaTypeNotSupportedException || e instanceof MultipartException)
            return error(HttpStatus.UNSUPPORTED_MEDIA_TYPE, "unsupported media type");
        if (e instanceof ResponseStatusException s) {
            String reason = s.getReason();
            return error(s.getStatusCode(), reason != null ? reason : phrase(s.getStatusCode()));
        }
        if (e instanceof ErrorResponse r && r.getStatusCode().is4xxClientError()) {
            // Spring's own refusal of a request (406, a missing header, ...).
            return error(r.getStatusCode(), phrase(r.getStatusCode()));
        }
        LOG.error("unexpected failure", e);
        return error(HttpStatus.INTERNAL_SERVER_ERROR, "internal server error");
    }

    private static String phrase(HttpStatusCode status) {
        HttpStatus known = HttpStatus.resolve(status.value());
        return known != null ? known.getReasonPhrase().toLowerCase(java.util.Locale.ROOT) : "request failed";
    }

    private static ResponseEntity<Object> error(HttpStatusCode status, String error) {
        return json(status, Map.of("error", error), null);
    }

    // The content type is set here, so the answer is JSON whatever the
    // request's Accept says.
    private static ResponseEntity<Object> json(HttpStatusCode status, Object body, HttpHeaders headers) {
        ResponseEntity.BodyBuilder b = ResponseEntity.status(status).contentType(MediaType.APPLICATION_JSON);
        if (headers != null) b.headers(headers);
        return b.body(body);
    }
}
