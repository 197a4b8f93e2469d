
export class ZarnApiError extends Error {
  status: number;
  body: string;
  constructor(status: number, body: string) {
    super(`Zarn API error ${status}: ${body}`);
    this.name = 'ZarnApiError';
    this.status = status;
    this.body = body;
  }
}
