# One module per cloud service, each defining SERVICE (see cloudservice.py).
